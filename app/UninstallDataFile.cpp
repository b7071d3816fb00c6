// The uninstall record list (see UninstallDataFile.h).
#include "app/UninstallDataFile.h"

// Collects the uninstall records as one growing text, beside a table of upper-cased paths that
// keeps directories and keys from being listed twice.
UninstallDataFile uninstallData;

bool UninstallDataFile::RecordForUninstall(const String& path, int kind) {
    if (path.Length() <= 3) return false;
    if (kind == RemoveFileRecord) {
        recordLines_.Append(path);
        recordLines_.Append("\r\n", 2);
        return true;
    }
    if (kind != RemoveDirectoryRecord && kind != RemoveClassKeyRecord) return false;
    String key(path);
    key.ToUpper();
    if (listedPaths_.Contains(key)) return false;
    listedPaths_.Set(key, true);
    recordLines_.Append(kind == RemoveDirectoryRecord ? '~' : '!');
    recordLines_.Append(path);
    recordLines_.Append("\r\n", 2);
    return true;
}

void UninstallDataFile::ClearRecords() {
    // Both go together: a path left in the table would be refused later although its line is gone.
    recordLines_.Clear();
    listedPaths_.Clear();
}
