// Reading and writing the bytes of the pending restart operations list
// (see PendingRenameData.h).
#include "system/PendingRenameData.h"

void SplitPendingRenameData(const String& data, Array<String>& entries) {
    entries.Clear();
    int32 units = data.Length() / 2;
    const char* bytes = data.CStr();
    int32 start = 0;
    while (start < units) {
        int32 end = start;
        while (end < units && (bytes[2 * end] != 0 || bytes[2 * end + 1] != 0)) ++end;
        entries.Append(String(bytes + 2 * start, 2 * (end - start)));
        start = end + 1;
    }
    // The strings come in pairs. An odd count ending in an empty string means
    // that this empty string was the list's closing zero.
    if (entries.Count() % 2 == 1 && entries.Last().IsEmpty()) entries.RemoveAt(entries.Count() - 1);
}

String JoinPendingRenameData(const Array<String>& entries) {
    String data;
    for (const String& entry : entries) {
        data.Append(entry);
        data.Append("\0\0", 2);
    }
    data.Append("\0\0", 2);
    return data;
}

