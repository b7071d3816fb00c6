// Helpers of the Windows tests: running a child process with a time limit,
// the test program's own folder, paths handed over by the build (which are
// Unix paths when the tests run under Wine), files and temporary folders.
#pragma once

#include <string.h>

#include <string>

#include "system/Windows.h"

namespace testsupport {

// True under Wine (for the few cases where Wine differs from Windows).
inline bool RunningUnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// A path from the build system as Windows sees it: under Wine a Unix path is
// turned into its DOS form through Wine's own conversion.
inline std::string WindowsPath(const char* buildPath) {
    if (buildPath[0] != '/') return buildPath;
    typedef wchar_t*(__cdecl * ToDosFunction)(const char*);
    ToDosFunction toDos = reinterpret_cast<ToDosFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    if (!toDos) return buildPath;
    wchar_t* wide = toDos(buildPath);
    if (!wide) return buildPath;
    char narrow[MAX_PATH * 4] = "";
    WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof(narrow) - 1, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, wide);
    return narrow;
}

inline std::string OwnFolder() {
    char path[MAX_PATH * 4] = "";
    GetModuleFileNameA(nullptr, path, sizeof(path) - 1);
    char* slash = strrchr(path, '\\');
    if (slash) *slash = 0;
    return path;
}

// Runs a command line; returns its exit code, or -1 when it could not start
// or did not end within the time limit (it is killed then).
inline long RunChild(const std::string& commandLine, DWORD timeoutMs = 60000) {
    std::string line = commandLine;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string ReadWholeFile(const std::string& path) {
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &n, nullptr) && n > 0) text.append(buffer, n);
    CloseHandle(file);
    return text;
}

// A fresh, empty folder below the temporary folder; removed with its files
// when the object goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* prefix) {
        char base[MAX_PATH] = "";
        GetTempPathA(MAX_PATH, base);
        for (unsigned i = GetTickCount() & 0xFFFF;; ++i) {
            path_ = std::string(base) + prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(i);
            if (CreateDirectoryA(path_.c_str(), nullptr)) break;
        }
    }
    ~TemporaryFolder() {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((path_ + "\\" + found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(path_.c_str());
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

}  // namespace testsupport
