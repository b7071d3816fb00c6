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


String PendingRenamePath(const String& name) {
    String path(name);
    path.RemoveLeadingChar('!');
    if (path.StartsWith("\\??\\")) {
        path.RemoveFirst(4);
        if (path.StartsWith("UNC\\", String::ToEnd, true)) {
            path.RemoveFirst(3);
            path.Prepend('\\');
        }
    }
    return path;
}

bool IsPlainFullPath(const String& path) {
    if (path.ContainsAnyOf("*?")) return false;
    int32 rest;
    if (String::IsAsciiLetter(path.CharAt(0)) && path.CharAt(1) == ':' && path.CharAt(2) == '\\') {
        rest = 3;
    } else if (path.StartsWith("\\\\")) {
        // The server and the share are the first two components.
        rest = 2;
    } else {
        return false;
    }
    int32 components = 0;
    int32 n = path.Length();
    while (rest <= n) {
        int32 end = path.FindChar('\\', rest);
        if (end < 0) end = n;
        String component(path.CStr() + rest, end - rest);
        if (component.IsEmpty() || component.Equals(".") || component.Equals("..")) return false;
        ++components;
        rest = end + 1;
    }
    return components >= (path.CharAt(1) == ':' ? 1 : 3);
}
