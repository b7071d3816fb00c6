// Test helpers for the file-system tests (see ScratchFolder.h).
#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <string.h>
#include <winioctl.h>

namespace {

std::string TempFolder() {
    char buffer[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, buffer);
    std::string folder(buffer);
    // The system returns this path with a trailing backslash. It is dropped here because callers
    // add their own, as in TempFolder() + "\\lanthorn-". The zeroed buffer makes a failed call
    // come out as an empty string.
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

}  // namespace

// Test name, process id, tick count and a running counter make up the folder's name. The counter
// keeps two folders of one test apart even when both are made within the same tick.
ScratchFolder::ScratchFolder() {
    static int counter = 0;
    // GoogleTest gives null here when no test is running, hence the fallback name.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "-" + test->name() : "scratch";
    // Parameterized tests have a '/' in their names, which would act as a path separator. The cast
    // matters because isalnum is undefined for negative char values.
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    }
    char suffix[64];
    snprintf(suffix, sizeof(suffix), "-%lu-%llu-%d", GetCurrentProcessId(),
             static_cast<unsigned long long>(GetTickCount64()), ++counter);
    // RemoveWithUnixProgram looks for this same "lanthorn-" prefix before it deletes anything, so
    // the two must be changed together.
    std::string path = TempFolder() + "\\lanthorn-" + name + suffix;
    RemoveTreeForTest(path.c_str());
    if (!CreateDirectoryA(path.c_str(), nullptr)) ADD_FAILURE() << "cannot create " << path;
    path_ = path.c_str();
}

ScratchFolder::~ScratchFolder() {
    // Windows does not remove a folder that is the current directory of a process, so a test that
    // moved into its scratch folder is moved out first.
    SetCurrentDirectoryA(TempFolder().c_str());
    RemoveTreeForTest(path_);
}

String ScratchFolder::operator/(const char* name) const {
    String path(path_);
    path.Append('\\');
    path.Append(name);
    return path;
}

String ScratchFolder::MakeFile(const char* name, const std::string& contents) const {
    String path = *this / name;
    // Folders on the way.
    for (int32 i = path_.Length() + 1; i < path.Length(); ++i) {
        // Each backslash after the scratch folder ends one parent: for "app\\program.dll" only
        // "app" is made. A folder that is already there makes the call fail, which is harmless and
        // ignored.
        if (path.CharAt(i) == '\\') CreateDirectoryA(String(path.CStr(), i).CStr(), nullptr);
    }
    WriteBytes(path, contents);
    return path;
}

String ScratchFolder::MakeDirectory(const char* name) const {
    String path = *this / name;
    for (int32 i = path_.Length() + 1; i <= path.Length(); ++i) {
        // Unlike in MakeFile, the loop runs up to the full length, so the last component becomes a
        // folder too: "a\\b" makes "a", then "a\\b".
        if (i == path.Length() || path.CharAt(i) == '\\') CreateDirectoryA(String(path.CStr(), i).CStr(), nullptr);
    }
    return path;
}

// Wine's ntdll exports this function and the one in Windows does not.
bool RunningOnWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

// Declared ahead because RemoveTreeForTest needs it, while its definition stands further down with
// the other Unix helpers.
bool RemoveWithUnixProgram(const String& path);

// The prefix lifts the MAX_PATH limit but also turns off path normalization, so the path has to be
// absolute and written with backslashes. A path that already has it is left alone.
std::wstring LongWidePath(const std::wstring& path) {
    return path.compare(0, 4, L"\\\\?\\") == 0 ? path : L"\\\\?\\" + path;
}

// The Windows way: wide calls that take paths of any length; a link inside
// is removed as a link.
void RemoveWideTree(const std::wstring& path) {
    std::wstring pattern = path + L"\\*";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Following "." or ".." would recurse without end or climb out of the tree.
            if (!wcscmp(data.cFileName, L".") || !wcscmp(data.cFileName, L"..")) continue;
            std::wstring entry = path + L"\\" + data.cFileName;
            // A read-only entry could not be deleted otherwise. The tests below still use the
            // attributes the search returned, not the ones set here.
            SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
            // This has to come before the directory test: a junction carries both attributes, and
            // descending into it would delete the files of its target.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A directory link goes with RemoveDirectoryW, which leaves the target alone. For
                // a file link that call fails and DeleteFileW takes over.
                if (!RemoveDirectoryW(entry.c_str())) DeleteFileW(entry.c_str());
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveWideTree(entry);
            } else {
                DeleteFileW(entry.c_str());
            }
        } while (FindNextFileW(find, &data));
        // The search handle must be closed before the folder is removed, since an open handle
        // keeps the folder in place.
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace

void RemoveTreeForTest(const String& path) {
    if (!PathExists(path)) return;
    // Under Wine the Unix rm program does it all: it never follows a Unix
    // symbolic link (which Wine 8 itself cannot remove) and takes any depth.
    if (RunningOnWine() && RemoveWithUnixProgram(path)) return;
    std::wstring wide;
    // Each byte becomes the code unit of the same value, which is right for ASCII paths.
    for (const char* p = path.CStr(); *p; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(wide.c_str());
        return;
    }
    RemoveWideTree(LongWidePath(wide));
}

bool PathExists(const String& path) { return GetFileAttributesA(path.CStr()) != INVALID_FILE_ATTRIBUTES; }

// A file that cannot be opened reads as "<missing>", so a comparison in a test fails with a
// telling value instead of an empty string. Sharing for writing lets it read a file that another
// handle has open for writing, if that handle shares reading.
std::string ReadBytes(const String& path) {
    HANDLE h = CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string contents;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0) contents.append(buffer, got);
    CloseHandle(h);
    return contents;
}

void WriteBytes(const String& path, const std::string& contents) {
    HANDLE h = CreateFileA(path.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT_NE only leaves this function: the calling test is marked as failed but runs on.
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << "cannot write " << path.CStr();
    DWORD written = 0;
    if (!contents.empty()) WriteFile(h, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    CloseHandle(h);
}

namespace {

// A junction made through the reparse-point control code, as Windows does.
bool MakeJunction(const String& link, const String& target) {
    if (!CreateDirectoryA(link.CStr(), nullptr)) return false;
    // Backup semantics are needed to open a folder at all.
    HANDLE h = CreateFileA(link.CStr(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        RemoveDirectoryA(link.CStr());
        return false;
    }
    std::wstring printName;
    for (const char* p = target.CStr(); *p; ++p) printName += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    std::wstring substitute = L"\\??\\" + printName;
    // Mount-point reparse data: tag, data length, reserved, then four
    // offsets and lengths and the two names, each with its zero.
    std::string buffer(16 + (substitute.size() + printName.size() + 2) * sizeof(wchar_t), '\0');
    // Lengths are in bytes and leave out the closing zeros. For the target "C:\\T" the names have
    // 8 and 4 characters: the buffer is 16 + 14 * 2 = 44 bytes, the data length 36, and the fields
    // are 0, 16, 18 and 8.
    WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    WORD printBytes = static_cast<WORD>(printName.size() * sizeof(wchar_t));
    DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    // The first 8 bytes (tag, length, reserved) do not count towards the data length.
    WORD dataLength = static_cast<WORD>(buffer.size() - 8);
    WORD fields[4] = {0, substituteBytes, static_cast<WORD>(substituteBytes + sizeof(wchar_t)), printBytes};
    memcpy(&buffer[0], &tag, sizeof(tag));
    memcpy(&buffer[4], &dataLength, sizeof(dataLength));
    memcpy(&buffer[8], fields, sizeof(fields));
    memcpy(&buffer[16], substitute.data(), substituteBytes);
    memcpy(&buffer[16 + substituteBytes + sizeof(wchar_t)], printName.data(), printBytes);
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &buffer[0], static_cast<DWORD>(buffer.size()), nullptr, 0,
                              &returned, nullptr);
    CloseHandle(h);
    // The empty folder must go, or MakeUnixLink would find the name taken when MakeDirectoryLink
    // tries it next.
    if (!ok) RemoveDirectoryA(link.CStr());
    return ok != FALSE;
}

// Runs a Unix program under Wine (which does not wait for it). Wine gives
// no process handle for a Unix program and leaves the thread handle
// undefined: closing that value could close any handle of this process
// (the debugger's own, for one), so the handles are closed only with a
// process handle.
bool RunUnixProgram(std::string command) {
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof(process));
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    if (process.hProcess) {
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return true;
}

typedef char*(CDECL* UnixFileNameFunction)(LPCWSTR);

// Empty when the function is not exported, as on Windows itself, or when Wine has no Unix name for
// the path.
std::string UnixName(const String& path) {
    UnixFileNameFunction unixFileName = reinterpret_cast<UnixFileNameFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) return std::string();
    std::wstring wide;
    for (const char* p = path.CStr(); *p; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    char* name = unixFileName(wide.c_str());
    if (!name) return std::string();
    std::string result(name);
    // Wine allocates the name on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Under Wine: a Unix symbolic link, made by the Unix ln program (Wine
// starts Unix programs from CreateProcess and shows such a link as a
// reparse point). Wine does not wait for Unix programs, so the link itself
// is waited for.
bool MakeUnixLink(const String& link, const String& target) {
    int32 cut = link.FindCharReverse('\\');
    std::string unixTarget = UnixName(target);
    std::string unixFolder = UnixName(String(link.CStr(), cut));
    if (cut < 0 || unixTarget.empty() || unixFolder.empty()) return false;
    if (!RunUnixProgram("/bin/ln -s \"" + unixTarget + "\" \"" + unixFolder + "/" + (link.CStr() + cut + 1) + "\"")) {
        return false;
    }
    // Up to 100 waits of 50 ms, about 5 seconds. The first sighting decides: a link that Wine does
    // not show as a reparse point is of no use to the tests and counts as failure.
    for (int i = 0; i < 100; ++i) {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(link.CStr(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            FindClose(find);
            return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        }
        Sleep(50);
    }
    return false;
}

bool RemoveWithUnixProgram(const String& path) {
    // Only ever a scratch folder of these tests.
    std::string unixPath = UnixName(path);
    size_t slash = unixPath.rfind('/');
    // The last component itself must start with the prefix: "/tmp/lanthorn-x" passes,
    // "/tmp/lanthorn-x/app" does not. On false, RemoveTreeForTest goes on with the Windows calls.
    if (slash == std::string::npos || unixPath.compare(slash + 1, 9, "lanthorn-") != 0) return false;
    if (!RunUnixProgram("/bin/rm -rf \"" + unixPath + "\"")) return false;
    // rm may still be running, so its result is awaited for up to 200 * 50 ms, about 10 seconds.
    for (int i = 0; i < 200 && PathExists(path); ++i) Sleep(50);
    return !PathExists(path);
}

}  // namespace

bool MakeDirectoryLink(const String& link, const String& target, std::string& why) {
    if (MakeJunction(link, target)) return true;
    if (RunningOnWine()) {
        if (MakeUnixLink(link, target)) return true;
        why = "Wine could not make a junction, nor a Unix symbolic link that it shows as one";
        return false;
    }
    why = "no junction could be made here (error " + std::to_string(GetLastError()) + ")";
    return false;
}

namespace {

// The prefix's folder of drive links, as a Unix path: the one that holds
// the link of C: (Wine names C: through it).
std::string DosDevicesFolder() {
    std::string drive = UnixName("C:\\");
    while (!drive.empty() && drive.back() == '/') drive.pop_back();
    size_t slash = drive.rfind('/');
    if (slash == std::string::npos) return std::string();
    std::string folder = drive.substr(0, slash);
    const std::string name = "/dosdevices";
    bool named = folder.size() >= name.size() && folder.compare(folder.size() - name.size(), name.size(), name) == 0;
    return named ? folder : folder + name;
}

}  // namespace

std::string UnixPathOf(const String& path) { return UnixName(path); }
bool StartUnixProgram(const std::string& commandLine) { return RunUnixProgram(commandLine); }

bool MapDriveLetter(char letter, const String& folder, std::string& why) {
    const String drive = String(letter) + ":";
    if (!RunningOnWine()) {
        if (DefineDosDeviceA(0, drive.CStr(), folder.CStr())) return true;
        why = "no SUBST drive could be made (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    std::string devices = DosDevicesFolder(), target = UnixName(folder);
    char name[3] = {static_cast<char>(tolower(letter)), ':', 0};
    if (devices.empty() || target.empty() ||
        !RunUnixProgram("/bin/ln -s \"" + target + "\" \"" + devices + "/" + name + "\"")) {
        why = "Wine's drive folder could not be linked";
        return false;
    }
    for (int i = 0; i < 100; ++i) {
        if (GetFileAttributesA((drive + "\\").CStr()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(50);
    }
    why = "Wine did not take the new drive link";
    return false;
}

void UnmapDriveLetter(char letter, const String& folder) {
    const String drive = String(letter) + ":";
    if (!RunningOnWine()) {
        DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive.CStr(), folder.CStr());
        return;
    }
    char name[3] = {static_cast<char>(tolower(letter)), ':', 0};
    RunUnixProgram("/bin/rm -f \"" + DosDevicesFolder() + "/" + name + "\"");
    for (int i = 0; i < 100 && GetFileAttributesA((drive + "\\").CStr()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
}

// Share mode 0 makes other attempts to open the file fail while the handle lives. The file must
// exist already; otherwise IsHeld() is false.
FileHolder::FileHolder(const String& path)
    : handle_(CreateFileA(path.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}

// Resetting the handle makes a second call harmless, which matters because the destructor calls
// this again after an explicit Release().
void FileHolder::Release() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
}
