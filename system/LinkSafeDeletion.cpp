// Deletions a swapped link cannot redirect (see LinkSafeDeletion.h).
#include "system/LinkSafeDeletion.h"

#include <string.h>

#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/SystemLibrary.h"
#include "system/WideText.h"

namespace {

typedef DWORD(WINAPI* GetFinalPathFunction)(HANDLE, LPWSTR, DWORD, DWORD);
typedef BOOL(WINAPI* FileInformationFunction)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

struct HandleCalls {
    GetFinalPathFunction finalPath;
    FileInformationFunction setInformation;
    FileInformationFunction getInformation;
    bool Present() const { return finalPath && setInformation && getInformation; }
};

// Looked up once; the handle-based form needs all three.
const HandleCalls& Calls() {
    static const HandleCalls calls = {
        Kernel32Entry<GetFinalPathFunction>("GetFinalPathNameByHandleW"),
        Kernel32Entry<FileInformationFunction>("SetFileInformationByHandle"),
        Kernel32Entry<FileInformationFunction>("GetFileInformationByHandleEx"),
    };
    return calls;
}

const DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// A folder held for the path below it. The read access matters: the
// system applies the sharing rules only to handles with read, write or
// delete access, so without it the folder could still be renamed.
const DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
const DWORD kDeleteAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
const DWORD kLink = FILE_ATTRIBUTE_REPARSE_POINT;

// Opens a file or folder itself (a link as the link) without delete
// sharing, or with `throughLink` what a link leads to.
HANDLE OpenHeld(const String& path, DWORD access, bool throughLink) {
    return CreateFileW(WideText(path), access, kShareReadWrite, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (throughLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// The system's name of what a handle holds; empty when it cannot be had.
String FinalPathOf(HANDLE handle) {
    return WideResult([](wchar_t* buffer, DWORD size, const void* handle) {
        return Calls().finalPath(const_cast<HANDLE>(handle), buffer, size, 0);
    }, handle);
}

// Deletes what Open opened: through the handle (read-only cleared first),
// or by path where there is none.
bool DeleteOpened(const String& path, HANDLE handle, DWORD attributes) {
    if (handle == INVALID_HANDLE_VALUE) {
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? RemoveFolder(path) : RemoveFile(path, DeleteNow);
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic;
        memset(&basic, 0, sizeof(basic));  // times of 0 stay as they are
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        Calls().setInformation(handle, FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return Calls().setInformation(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

}  // namespace

struct LinkSafeDeletion::Entry {
    FileHandle handle;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
};

LinkSafeDeletion::LinkSafeDeletion(const String& base) : base_(base) {
    base_.RemoveTrailingRun('\\');
    const bool byHandle = Calls().Present();
    if (byHandle) baseHandle_.Reset(OpenHeld(base_, kHoldAccess, false));
    // Held, the base cannot be replaced any more: what its path shows now
    // is what the handle holds. A base that is a link (or is missing) is
    // never cleared as a whole; below it, the paths go through the link.
    baseIsLink_ = (GetAttributes(base_) & kLink) != 0;
    if (!byHandle) return;
    if (baseIsLink_) baseHandle_.Reset(OpenHeld(base_, kHoldAccess, true));
    if (baseHandle_) baseFinal_ = FinalPathOf(baseHandle_.Get());
}

DeletionOutcome LinkSafeDeletion::Open(const String& path, uint32 access, Entry& entry) const {
    if (!Calls().Present()) {
        entry.attributes = GetAttributes(path);
        return entry.attributes == INVALID_FILE_ATTRIBUTES ? DeletionOutcome::Failed : DeletionOutcome::Done;
    }
    if (baseFinal_.IsEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return DeletionOutcome::Failed;
    }
    entry.handle.Reset(OpenHeld(path, access, false));
    BY_HANDLE_FILE_INFORMATION information;
    if (!entry.handle || !GetFileInformationByHandle(entry.handle.Get(), &information)) return DeletionOutcome::Failed;
    entry.attributes = information.dwFileAttributes;
    // Below the base's own final path, as the path runs below the base.
    if (!SamePath(FinalPathOf(entry.handle.Get()), baseFinal_ + (path.CStr() + base_.Length()))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return DeletionOutcome::Refused;
    }
    return DeletionOutcome::Done;
}

DeletionOutcome LinkSafeDeletion::Remove(const String& path) {
    const int32 n = base_.Length();
    if (path.Length() <= n + 1 || path.CharAt(n) != '\\' || !StartsWithIgnoringCase(path, base_)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return DeletionOutcome::Refused;
    }
    return RemoveBelow(path, n + 1);
}

// One level of the path from `from` on; the folder of that level stays open
// (and held) while the levels below it are handled.
DeletionOutcome LinkSafeDeletion::RemoveBelow(const String& path, int32 from) const {
    const int32 next = path.FindChar('\\', from);
    const String level = next < 0 ? path : String(path.CStr(), next);
    Entry entry;
    DeletionOutcome outcome = Open(level, next < 0 ? kDeleteAccess : kHoldAccess, entry);
    if (outcome != DeletionOutcome::Done) return outcome;
    if (entry.attributes & kLink) {
        SetLastError(ERROR_ACCESS_DENIED);
        return DeletionOutcome::Refused;
    }
    if (next >= 0) return RemoveBelow(path, next + 1);
    return DeleteOpened(path, entry.handle.Get(), entry.attributes) ? DeletionOutcome::Done
                                                                    : DeletionOutcome::Failed;
}

bool LinkSafeDeletion::RemoveContents(const String* keep, int32 keepCount) {
    if (baseIsLink_ || (Calls().Present() && baseFinal_.IsEmpty())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    keep_ = keep;
    keepCount_ = keepCount;
    bool kept = false;
    return Clear(base_, baseHandle_.Get(), kept);
}

bool LinkSafeDeletion::Clear(const String& folder, HANDLE handle, bool& kept) {
    bool complete = true;
    DWORD failure = 0;
    if (handle == INVALID_HANDLE_VALUE) {
        WIN32_FIND_DATAW found;
        FindHandle search(FindFirstFileW(WideText(JoinPath(folder, "*")), &found));
        if (!search) return false;
        do {
            if (!ClearEntry(folder, Utf8FromWide(found.cFileName), found.dwFileAttributes, kept)) {
                complete = false;
                failure = GetLastError();
            }
        } while (FindNextFileW(search.Get(), &found));
    } else {
        String buffer;
        buffer.SetLength(0x10000);
        while (Calls().getInformation(handle, FileIdBothDirectoryInfo, buffer.Data(), buffer.Length())) {
            for (DWORD offset = 0;;) {
                const FILE_ID_BOTH_DIR_INFO* info =
                    reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.CStr() + offset);
                String name = Utf8FromUtf16(reinterpret_cast<const char*>(info->FileName),
                                            static_cast<int32>(info->FileNameLength / sizeof(WCHAR)));
                if (!ClearEntry(folder, name, info->FileAttributes, kept)) {
                    complete = false;
                    failure = GetLastError();
                }
                if (info->NextEntryOffset == 0) break;
                offset += info->NextEntryOffset;
            }
        }
        if (GetLastError() != ERROR_NO_MORE_FILES) {
            complete = false;
            failure = GetLastError();
        }
    }
    SetLastError(failure);
    return complete;
}

bool LinkSafeDeletion::ClearEntry(const String& folder, const String& name, DWORD listed, bool& kept) {
    if (name.Equals(".") || name.Equals("..")) return true;
    const String path = JoinPath(folder, name);
    for (int32 i = 0; i < keepCount_; ++i) {
        if (SamePath(path, keep_[i])) {
            kept = true;
            return true;
        }
    }
    Entry entry;
    if (listed == INVALID_FILE_ATTRIBUTES ||
        Open(path, listed & FILE_ATTRIBUTE_DIRECTORY ? kDeleteAccess | FILE_LIST_DIRECTORY : kDeleteAccess, entry) !=
            DeletionOutcome::Done) {
        return false;
    }
    bool keptBelow = false;
    const bool cleared = !(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.attributes & kLink) ||
                         Clear(path, entry.handle.Get(), keptBelow);
    if (keptBelow) {
        kept = true;
        return cleared;
    }
    return cleared && DeleteOpened(path, entry.handle.Get(), entry.attributes);
}
