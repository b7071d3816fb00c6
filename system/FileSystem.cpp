// File-system operations (see FileSystem.h).
#include "system/FileSystem.h"

#include <shellapi.h>
#include <stddef.h>
#include <string.h>
#include <winioctl.h>

#include "system/DirectoryListing.h"
#include "system/DiskFile.h"
#include "system/FileText.h"
#include "system/PendingRenameData.h"
#include "system/PendingRenameList.h"
#include "system/PathName.h"
#include "system/ScopedHandle.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/SystemLibrary.h"
#include "system/WideText.h"

namespace {

typedef BOOL(WINAPI* MoveFileExFunction)(LPCWSTR, LPCWSTR, DWORD);
typedef BOOL(WINAPI* GetDiskFreeSpaceExFunction)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
typedef DWORD(WINAPI* GetLongPathNameFunction)(LPCWSTR, LPWSTR, DWORD);
typedef BOOL(WINAPI* DeviceIoControlFunction)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
typedef DWORD(WINAPI* GetFileVersionInfoSizeFunction)(LPCWSTR, LPDWORD);
typedef BOOL(WINAPI* GetFileVersionInfoFunction)(LPCWSTR, DWORD, DWORD, LPVOID);
typedef BOOL(WINAPI* VerQueryValueFunction)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

const DWORD kDelayUntilReboot = 4;           // MOVEFILE_DELAY_UNTIL_REBOOT
const DWORD kReplaceDelayUntilReboot = 5;    // ... | MOVEFILE_REPLACE_EXISTING
const DWORD kReplaceExistingWriteThrough = 9;  // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
// 0x454 is 0x400 (no error UI) + 0x40 (undo) + 0x10 (no confirmation) + 0x4 (silent). The undo bit
// is what sends the file to the recycle bin; without it the shell would delete it outright.
const DWORD kRecycleFlags = 0x454;           // silent, no confirmation, undo, no error UI
const DWORD kStorageQueryProperty = 0x2D1400;  // IOCTL_STORAGE_QUERY_PROPERTY
const DWORD kUsbBus = 7;                     // BusTypeUsb

// The replacement entry point, looked up once for the process.
MoveFileExFunction ReplacementEntryPoint() {
    static bool lookedUp = false;
    static MoveFileExFunction entry = nullptr;
    if (!lookedUp) {
        entry = Kernel32Entry<MoveFileExFunction>("MoveFileExW");
        lookedUp = true;
    }
    return entry;
}

// "wininit.ini" is processed at start-up on the NT family only when
// "wininit.exe" is there as well.
bool HasWininit() { return FileExists(JoinPath(WindowsDirectory(), "wininit.exe")); }

// "X:\" for a path that begins with a letter; empty otherwise.
String DriveRootOf(const String& path) {
    // Only the first character counts: "c", "c:" and "c:\data" all give "c:\". A network path
    // starts with a backslash and gives the empty string, which the disk and drive queries below
    // take as "no drive".
    if (!String::IsAsciiLetter(path.CharAt(0))) return String();
    String root(path.CStr(), 1);
    root.Append(":\\");
    return root;
}

// True means the caller must give up. The error number is set here so that the caller's plain
// false still comes with a reason in GetLastError.
bool FailBlank(const String& path) {
    if (!path.IsBlank()) return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

bool RestartDeletion(const String& path) {
    if (IsNtPlatform()) {
        MoveFileExFunction moveFileEx = ReplacementEntryPoint();
        if (moveFileEx && moveFileEx(WideText(path), nullptr, kDelayUntilReboot)) return true;
        if (!HasWininit()) return false;
    }
    return ScheduleRestartRename("NUL", ShortPathName(path));
}

}  // namespace

// ---------------------------------------------------------------------------
// Directories

bool DirectoryExists(const String& path) {
    // The test is to enter the folder and go back to the previous one. A folder that refuses entry
    // with "access denied" counts as existing. The error number must be read directly after the
    // failed change, before another call can replace it.
    if (path.IsBlank()) return false;
    String previous = CurrentDirectory();
    if (ChangeCurrentFolder(path)) {
        ChangeCurrentFolder(previous);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

bool CreateNewFolder(const String& path, SECURITY_ATTRIBUTES* security) {
    return CreateDirectoryW(WideText(path), security) != FALSE;
}

int64 FileSizeOf(const String& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WideText(path), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return -1;
    }
    return (static_cast<int64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool CreateDirectories(const String& path) {
    if (FailBlank(path)) return false;
    if (DirectoryExists(path)) return true;
    // The whole path is read: a folder name may hold a semicolon.
    String parent = ParentDirectoryOf(path);
    if (parent.Equals(path)) return true;  // a root: nothing to create
    if (parent.Length() >= 4 && !DirectoryExists(parent) && !CreateDirectories(parent)) return false;
    CreateDirectoryW(WideText(path), nullptr);
    // Made by someone else meanwhile counts as well.
    return DirectoryExists(path);
}

bool CreateParentDirectory(const String& path) { return CreateDirectories(DirectoryOf(path)); }

bool RemoveFolder(const String& path) {
    if (path.Length() <= 3) return false;
    String directory(path);
    directory.RemoveTrailingChar('\\');
    return RemoveDirectoryW(WideText(directory)) != FALSE;
}

// ---------------------------------------------------------------------------
// Deleting and replacing files

bool RemoveFile(const String& path, uint32 deleteFlags) {
    if (FailBlank(path)) return false;
    SetReadOnly(path, false);
    if (deleteFlags & AtRestart) return RestartDeletion(path);
    if (deleteFlags & ToRecycleBin) {
        // A list of one name: the name, its zero and the list's closing zero.
        String list(path);
        list.Append('\0');
        WideText from(list);
        SHFILEOPSTRUCTW operation;
        memset(&operation, 0, sizeof(operation));
        operation.wFunc = FO_DELETE;
        operation.pFrom = from;
        operation.fFlags = static_cast<FILEOP_FLAGS>(kRecycleFlags);
        return SHFileOperationW(&operation) == 0;
    }
    return DeleteFileW(WideText(path)) != FALSE;
}

bool ReplaceFileAtRestart(const String& source, const String& target) {
    if (FailBlank(source) || FailBlank(target)) return false;
    if (!FileExists(source)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (source.Equals(target)) return true;
    // The move is a rename when Windows starts: it cannot cross volumes, and
    // one registered across them would never happen.
    char sourceDrive = DriveLetterOf(source);
    char targetDrive = DriveLetterOf(target);
    if (sourceDrive && targetDrive && sourceDrive != targetDrive) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return false;
    }
    // The target stays where it is: it is usually in use, and were it gone
    // and the scheduling to fail, the file would be lost.
    if (IsNtPlatform()) {
        MoveFileExFunction moveFileEx = ReplacementEntryPoint();
        if (moveFileEx && moveFileEx(WideText(source), WideText(target), kReplaceDelayUntilReboot)) {
            SetLastError(ERROR_BUSY);
            return true;
        }
        DWORD error = GetLastError();
        bool wininit = HasWininit();
        SetLastError(error);
        if (!wininit) return false;
    }
    if (!ScheduleRestartRename(ShortPathName(target), ShortPathName(source))) return false;
    SetLastError(ERROR_BUSY);
    return true;
}

bool MoveFileReplacing(const String& source, const String& target) {
    if (FailBlank(source) || FailBlank(target)) return false;
    // Refused here rather than left to the system, which not everywhere
    // protects a read-only target from being replaced by a rename.
    if (IsReadOnly(target)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    WideText from(source), to(target);
    MoveFileExFunction moveFileEx = ReplacementEntryPoint();
    if (moveFileEx) {
        if (moveFileEx(from, to, kReplaceExistingWriteThrough)) return true;
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return false;
    }
    // Where there is no replacing move, the old file goes first.
    if (MoveFileW(from, to)) return true;
    DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    if (!DeleteFileW(to)) return false;
    return MoveFileW(from, to) != FALSE;
}

bool RenameFile(const String& source, const String& target) {
    if (FailBlank(source) || FailBlank(target)) return false;
    return MoveFileW(WideText(source), WideText(target)) != FALSE;
}

bool CopyFileNew(const String& source, const String& target) {
    if (FailBlank(source) || FailBlank(target)) return false;
    return CopyFileW(WideText(source), WideText(target), TRUE) != FALSE;
}

// Reads the whole "wininit.ini", adds one line in memory and writes the text back through the same
// open file. If the read fails nothing is written, because the entries other programs left there
// would be lost. The error number is reset first so that a refusal of blank names does not show a
// stale one.
bool ScheduleRestartRename(const String& left, const String& right) {
    SetLastError(0);
    if (left.IsBlank() || right.IsBlank()) return false;
    DiskFile file;
    if (file.Open(JoinPath(WindowsDirectory(), "wininit.ini").CStr(), OpenOrCreate) !=
        FileErrorCode::Success) {
        return false;
    }
    String text;
    if (!file.ReadAll(text)) return false;
    AddRestartRenameLine(text, left, right);
    return file.ReplaceContents(text);
}

namespace {

String WininitPath() { return JoinPath(WindowsDirectory(), "wininit.ini"); }

// A name of the pending rename list, or a path, in one form for comparing:
// the list's prefixes dropped, the short form of a path that has one.
bool SameRestartName(const String& listed, const String& path, const String& shortPath) {
    String name = PendingRenamePath(listed);
    return name.CompareNoCase(path) == 0 || name.CompareNoCase(shortPath) == 0;
}

}  // namespace

bool CancelRestartOperation(const String& source, const String& target) {
    if (FailBlank(source)) return false;
    const String shortSource = ShortPathName(source);
    const String shortTarget = target.IsEmpty() ? String() : ShortPathName(target);
    bool ok = true;
    PendingRenameList list;
    if (list.Load()) {
        bool changed = false;
        for (int32 pair = list.Count() - 1; pair >= 0; --pair) {
            bool deletion = list.IsDeletion(pair);
            if (deletion != target.IsEmpty() || !SameRestartName(list.Source(pair), source, shortSource)) continue;
            if (!deletion && !SameRestartName(list.Destination(pair), target, shortTarget)) continue;
            list.Remove(pair);
            changed = true;
        }
        if (changed) ok = list.Save();
    }
    DiskFile file;
    if (FileExists(WininitPath()) && file.Open(WininitPath().CStr(), OpenExisting) == FileErrorCode::Success) {
        String text;
        if (file.ReadAll(text) &&
            RemoveRestartRenameLine(text, target.IsEmpty() ? String("NUL") : shortTarget, shortSource)) {
            ok = file.ReplaceContents(text) && ok;
        }
    }
    return ok;
}

bool IsPendingRestartSource(const String& path) {
    const String shortPath = ShortPathName(path);
    PendingRenameList list;
    // A list that cannot be read may name it: it is kept.
    if (!list.Load()) return true;
    for (int32 pair = 0; pair < list.Count(); ++pair) {
        if (!list.IsDeletion(pair) && SameRestartName(list.Source(pair), path, shortPath)) return true;
    }
    String text;
    return FileExists(WininitPath()) && ReadFileToString(WininitPath(), text) == FileErrorCode::Success &&
           text.ContainsNoCase(("=" + shortPath).CStr());
}

// ---------------------------------------------------------------------------
// Attributes

uint32 GetAttributes(const String& path) {
    if (path.IsEmpty()) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(WideText(path));
}

bool SetAttributes(const String& path, uint32 attributes) {
    if (FailBlank(path)) return false;
    return SetFileAttributesW(WideText(path), attributes) != FALSE;
}

// Bits inside the mask come from values, the others stay. With old 0x21, mask 0x03 and values 0x02
// the result is 0x02 | 0x20 = 0x22: read-only goes, hidden comes, archive is kept. When nothing
// would change, the file is not written to.
bool ChangeAttributes(const String& path, uint32 values, uint32 mask) {
    if (FailBlank(path)) return false;
    uint32 old = GetAttributes(path);
    if (old == INVALID_FILE_ATTRIBUTES) return false;
    uint32 wanted = (values & mask) | (old & ~mask);
    return wanted == old || SetAttributes(path, wanted);
}

bool IsReadOnly(const String& path) {
    uint32 attributes = GetAttributes(path);
    // The failure value has all bits set, so without the first test a missing file would count as
    // read-only and MoveFileReplacing would refuse to create a new target.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool SetReadOnly(const String& path, bool on) {
    uint32 attributes = GetAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    bool isOn = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (isOn == on) return true;
    // Reached only when the bit differs from what is wanted, so flipping it is right in both
    // directions: 0x21 becomes 0x20, and 0x20 becomes 0x21.
    return SetAttributes(path, attributes ^ FILE_ATTRIBUTE_READONLY);
}

bool ClearAttributes(const String& path, uint32 mask) {
    uint32 attributes = GetAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & mask) == 0) return true;
    return SetAttributes(path, attributes & ~mask);
}

// ---------------------------------------------------------------------------
// Disks and drives

bool GetDiskSpace(const String& path, int64* freeBytes, int64* totalBytes) {
    String root = DriveRootOf(path);
    if (root.IsEmpty()) return false;
    WideText rootText(root);
    GetDiskFreeSpaceExFunction getDiskFreeSpaceEx = Kernel32Entry<GetDiskFreeSpaceExFunction>("GetDiskFreeSpaceExW");
    if (getDiskFreeSpaceEx) {
        ULARGE_INTEGER available, total, free;
        if (getDiskFreeSpaceEx(rootText, &available, &total, &free)) {
            if (freeBytes) *freeBytes = static_cast<int64>(free.QuadPart);
            if (totalBytes) *totalBytes = static_cast<int64>(total.QuadPart);
            return true;
        }
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return false;
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceW(rootText, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
        return false;
    }
    int64 clusterSize = static_cast<int64>(sectorsPerCluster) * bytesPerSector;
    if (freeBytes) *freeBytes = freeClusters * clusterSize;
    if (totalBytes) *totalBytes = totalClusters * clusterSize;
    return true;
}

int64 FreeDiskSpace(const String& path) {
    int64 freeBytes = 0;
    // -1 stands for "could not be asked", so that it differs from 0, a full disk.
    return GetDiskSpace(path, &freeBytes, nullptr) ? freeBytes : -1;
}

int32 ClusterSize(const String& path) {
    String root = DriveRootOf(path);
    if (root.IsEmpty()) return -1;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceW(WideText(root), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
        return -1;
    }
    return static_cast<int32>(sectorsPerCluster * bytesPerSector);
}

uint32 GetDriveKind(const String& path) {
    String root = DriveRootOf(path);
    if (root.IsEmpty()) return 0;
    switch (GetDriveTypeW(WideText(root))) {
        case DRIVE_REMOVABLE: return DrivePresent | DriveRemovable;
        case DRIVE_FIXED: return DrivePresent | DriveFixed;
        case DRIVE_REMOTE: return DrivePresent | DriveNetwork;
        case DRIVE_CDROM: return DrivePresent | DriveRemovable | DriveCdRom;
        case DRIVE_RAMDISK: return DrivePresent | DriveRamDisk;
        default: return 0;
    }
}

bool IsRemoteDrive(const String& path) { return (GetDriveKind(path) & DriveNetwork) != 0; }
bool IsRemovableDrive(const String& path) { return (GetDriveKind(path) & DriveRemovable) != 0; }

bool IsDrivePresent(const String& path) {
    String root = DriveRootOf(path);
    if (root.IsEmpty()) return false;
    return GetDriveTypeW(WideText(root)) != DRIVE_NO_ROOT_DIR;
}

namespace {

DeviceIoControlFunction DeviceControlEntry() {
    static bool lookedUp = false;
    static DeviceIoControlFunction entry = nullptr;
    if (!lookedUp) {
        entry = Kernel32Entry<DeviceIoControlFunction>("DeviceIoControl");
        lookedUp = true;
    }
    return entry;
}

// Asks a storage device for its descriptor; true when its bus is USB.
bool DeviceIsOnUsb(HANDLE device) {
    DeviceIoControlFunction deviceIoControl = DeviceControlEntry();
    STORAGE_PROPERTY_QUERY query;
    memset(&query, 0, sizeof(query));
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    const DWORD kFirstSize = 4096, kLargestSize = 81920;
    // The descriptor has a tail of varying length, so only the bytes up to the end of BusType are
    // required. The check below wants both the returned count and the descriptor's own Size to
    // reach that far.
    const DWORD kNeeded = offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(STORAGE_BUS_TYPE);
    for (DWORD size = kFirstSize; size <= kLargestSize; size += kFirstSize) {
        String buffer;
        buffer.SetLength(static_cast<int32>(size));
        memset(buffer.Data(), 0, size);
        DWORD returned = 0;
        BOOL ok = FALSE;
        if (deviceIoControl) {
            ok = deviceIoControl(device, kStorageQueryProperty, &query, sizeof(query), buffer.Data(), size, &returned,
                                 nullptr);
        } else {
            SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        }
        if (!ok) {
            // Only a buffer that is too small is worth another round, 4096 bytes larger each time
            // up to 81920. Any other error, including the missing entry point set above, ends with
            // false.
            if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) continue;
            return false;
        }
        STORAGE_DEVICE_DESCRIPTOR descriptor;
        memset(&descriptor, 0, sizeof(descriptor));
        // Copies no more than was returned; the rest of the structure stays zero from the memset.
        memcpy(&descriptor, buffer.Data(), returned < sizeof(descriptor) ? returned : sizeof(descriptor));
        return returned >= kNeeded && descriptor.Size >= kNeeded && static_cast<DWORD>(descriptor.BusType) == kUsbBus;
    }
    return false;
}

}  // namespace

bool IsUsbDrive(char letter) {
    String drive(letter);
    drive.Append(':');
    if ((GetDriveKind(drive) & (DriveFixed | DriveRemovable | DriveCdRom | DriveNetwork)) != DriveRemovable) {
        return false;
    }
    String device("\\\\.\\");
    device.Append(drive);
    WideText deviceName(device);
    FileHandle volume(CreateFileW(deviceName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!volume && GetLastError() == ERROR_ACCESS_DENIED) {
        volume.Reset(CreateFileW(deviceName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!volume) {
        char upper = String::UpperChar(letter);
        return upper != 'A' && upper != 'B';
    }
    return DeviceIsOnUsb(volume.Get());
}

// ---------------------------------------------------------------------------
// Program, Windows and canonical paths

String ProgramPath() {
    // The name can be longer than any fixed buffer; a result that fills the
    // buffer has been cut short, so the buffer grows until it fits.
    return WideResult([](wchar_t* buffer, DWORD size, const void*) { return GetModuleFileNameW(nullptr, buffer, size); });
}

String ProgramDirectory() { return ParentDirectoryOf(ProgramPath()); }
String ProgramFileName() { return FileNameOf(ProgramPath()); }
String InProgramDirectory(const String& name) { return JoinPath(ProgramDirectory(), name); }
char ProgramDriveLetter() { return DriveLetterOf(ProgramPath()); }

String WindowsDirectory() {
    return WideResult([](wchar_t* buffer, DWORD size, const void*) { return DWORD(GetWindowsDirectoryW(buffer, size)); });
}

String CanonicalPath(const String& path) {
    if (path.IsBlank()) return String();
    WideText given(path);
    String full = WideResult([](wchar_t* buffer, DWORD size, const void* name) {
        return GetFullPathNameW(static_cast<const WideText*>(name)->Get(), size, buffer, nullptr);
    }, &given);
    if (full.IsEmpty()) return String();
    WideText fullText(full);
    String longPath = WideResult([](wchar_t* buffer, DWORD size, const void* name) -> DWORD {
        auto getLongPathName = Kernel32Entry<GetLongPathNameFunction>("GetLongPathNameW");
        return getLongPathName ? getLongPathName(static_cast<const WideText*>(name)->Get(), buffer, size) : 0;
    }, &fullText);
    if (!longPath.IsEmpty()) full.MoveFrom(longPath);
    // Every trailing backslash goes; a root keeps its one.
    while (full.Length() > 3 && full.EndsWithChar('\\')) full.RemoveTrailingChar('\\');
    return full;
}

// ---------------------------------------------------------------------------
// Version texts, short names, the command interpreter

String FileVersionText(const String& path, bool padded) {
    // version.dll is not one of the DLLs that Windows always takes from the
    // system folder: it is loaded from there by full path, once.
    static HMODULE versionLibrary = LoadSystemLibrary("version.dll");
    GetFileVersionInfoSizeFunction getSize =
        GetEntryPoint<GetFileVersionInfoSizeFunction>(versionLibrary, "GetFileVersionInfoSizeW");
    GetFileVersionInfoFunction getInfo = GetEntryPoint<GetFileVersionInfoFunction>(versionLibrary, "GetFileVersionInfoW");
    VerQueryValueFunction queryValue = GetEntryPoint<VerQueryValueFunction>(versionLibrary, "VerQueryValueW");
    if (!getSize || !getInfo || !queryValue || path.IsEmpty()) return String();

    WideText file(path);
    DWORD handle = 0;
    DWORD size = getSize(file, &handle);
    if (size == 0 || size > 0x7FFFFFFF) return String();
    String block;
    if (!block.TrySetLength(static_cast<int32>(size))) return String();
    if (!getInfo(file, 0, size, block.Data())) return String();

    unsigned language = 0x0409, codePage = 0x04E4;
    void* value = nullptr;
    UINT length = 0;
    if (queryValue(block.Data(), L"\\VarFileInfo\\Translation", &value, &length) && value && length >= 4) {
        const WORD* words = static_cast<const WORD*>(value);
        language = words[0];
        codePage = words[1];
    }
    String query = String::Format("\\StringFileInfo\\%04X%04X\\FileVersion", language, codePage);
    value = nullptr;
    length = 0;
    if (!queryValue(block.Data(), WideText(query), &value, &length) || !value) return String();
    const wchar_t* text = static_cast<const wchar_t*>(value);
    // The reported length counts characters and may include the zero; the
    // value never runs past it.
    int32 n = 0;
    while (n < static_cast<int32>(length) && text[n]) ++n;
    return FormatVersionText(Utf8FromWide(text, n), padded);
}

String ShortPathName(const String& path) {
    if (path.IsEmpty()) return String();
    WideText name(path);
    String shortName = WideResult([](wchar_t* buffer, DWORD size, const void* given) {
        return GetShortPathNameW(static_cast<const WideText*>(given)->Get(), buffer, size);
    }, &name);
    return shortName.IsEmpty() ? path : shortName;
}

bool ExpandEnvironment(String& text) {
    if (text.IsEmpty()) return true;
    WideText given(text);
    String expanded = WideResult([](wchar_t* buffer, DWORD size, const void* source) -> DWORD {
        // The count includes the zero; too small a buffer is told the size
        // it needs.
        DWORD n = ExpandEnvironmentStringsW(static_cast<const WideText*>(source)->Get(), buffer, size);
        return n == 0 ? 0 : n <= size ? n - 1 : n;
    }, &given);
    // Nothing but an empty result has no characters.
    if (expanded.IsEmpty()) return false;
    text.MoveFrom(expanded);
    return true;
}

String CommandInterpreter() {
    String interpreter("%comspec%");
    bool expanded = ExpandEnvironment(interpreter);
    // An undefined variable stays as it was written.
    if (!expanded || interpreter.IsBlank() || interpreter.CompareNoCase("%comspec%") == 0) {
        // Never a bare name: that would be searched for in the program's own
        // folder first.
        interpreter = SystemProgramPath("cmd.exe");
    }
    // The result is meant for the start of a command line, where a space would end the program
    // name. It may thus carry quotes and is not a plain path for file calls.
    if (interpreter.ContainsWhiteSpace()) interpreter.Quote();
    return interpreter;
}

bool WriteProfileFile(const String& path, const String& text) {
    if (IsAsciiText(text)) return WriteFileReplacing(path, text);
    WideText wide(text);
    String bytes("\xFF\xFE", 2);
    bytes.Append(reinterpret_cast<const char*>(wide.Get()), wide.Length() * 2);
    return WriteFileReplacing(path, bytes);
}

bool WriteFileReplacing(const String& path, const String& text, SECURITY_ATTRIBUTES* security) {
    String temp;
    MemoryBytes bytes(text.CStr(), text.Length());
    if (!WriteTempFileBeside(path, bytes, &temp, security)) {
        DWORD error = GetLastError();
        if (!temp.IsEmpty()) DeleteFileW(WideText(temp));
        SetLastError(error);
        return false;
    }
    if (!MoveFileReplacing(temp, path)) {
        DWORD error = GetLastError();
        DeleteFileW(WideText(temp));
        SetLastError(error);
        return false;
    }
    return true;
}
