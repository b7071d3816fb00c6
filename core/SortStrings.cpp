// Sorting of string arrays without regard to letter case.
#include "core/Array.h"

void SortStrings(Array<String>& list, bool descending) {
    list.Sort([descending](const String& a, const String& b) {
        int order = a.Compare(b, true, String::ToEnd);
        return descending ? -order : order;
    });
}
