// Reading and writing the pending restart operations list (see
// PendingRenameList.h).
#include "system/PendingRenameList.h"

#include <string.h>

#include "core/TextEncoding.h"
#include "system/PendingRenameData.h"
#include "system/ScopedHandle.h"

namespace {

// Loads the pending rename value of the session manager key into entries_, lets callers inspect
// and change it pair by pair, and writes it back. Pair p occupies entries 2p and 2p + 1, so the
// array must keep an even count. Call Save only after a Load that returned true: Load empties the
// array before anything can fail, and Save would then replace the real list with an empty one. The
// text conversions work on copies and leave the stored bytes as they are.
const wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingValue[] = L"PendingFileRenameOperations";

// The session manager's key, open for reading and writing values; empty
// when it cannot be opened.
RegistryHandle OpenSessionManagerKey() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS) {
        return RegistryHandle();
    }
    return RegistryHandle(key);
}

}  // namespace

bool PendingRenameList::Load() {
    entries_.Clear();
    type_ = REG_MULTI_SZ;
    RegistryHandle key = OpenSessionManagerKey();
    if (!key) return false;
    String data;
    // The size is asked for first and the data read second. Another process may lengthen the value
    // between the two calls, so both are repeated, up to four times, before Load gives up.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0, size = 0;
        LONG status = RegQueryValueExW(key.Get(), kPendingValue, nullptr, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND) return true;
        if (status != ERROR_SUCCESS || size > 0x7FFFFFF0) return false;
        if (!data.TrySetLength(static_cast<int32>(size))) return false;
        DWORD got = size;
        status = RegQueryValueExW(key.Get(), kPendingValue, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.Data()), &got);
        if (status == ERROR_MORE_DATA) continue;  // grew in between
        if (status != ERROR_SUCCESS) return false;
        data.SetLength(static_cast<int32>(got));
        type_ = type;
        SplitPendingRenameData(data, entries_);
        // A source left without a destination gets an empty one. The accessors rely on 2 * pair +
        // 1 being a valid index.
        if (entries_.Count() % 2 == 1) entries_.AppendNew();
        return true;
    }
    return false;
}

bool PendingRenameList::Save() {
    RegistryHandle key = OpenSessionManagerKey();
    if (!key) return false;
    String data = JoinPendingRenameData(entries_);
    return RegSetValueExW(key.Get(), kPendingValue, 0, type_, reinterpret_cast<const BYTE*>(data.CStr()),
                          static_cast<DWORD>(data.Length())) == ERROR_SUCCESS;
}

void PendingRenameList::Remove(int32 pair) {
    // Pair 1 is entries 2 and 3. Later pairs move down by one, so a loop that removes pairs should
    // run from the last to the first.
    entries_.RemoveRange(2 * pair, 2 * pair + 1);
}

void PendingRenameList::Append(const String& sourceData, const String& destinationData) {
    entries_.Append(sourceData);
    entries_.Append(destinationData);
}

String PendingRenameList::DataFromText(const String& text) { return Utf16FromUtf8(text); }

String PendingRenameList::TextOf(const String& data, bool* exact) {
    // Every name converts both ways unchanged (core/TextEncoding.h), lone
    // surrogates included.
    if (exact) *exact = true;
    return Utf8FromUtf16(data);
}
