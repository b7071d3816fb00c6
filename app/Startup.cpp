// Start-up, the choice between the uninstall run and the installation, the
// usage error and the orderly end of the process (see Startup.h).
#include "app/Startup.h"

#include <stdlib.h>
#include <string.h>

#include "app/CrashReport.h"
#include "app/FatalErrorBox.h"
#include "core/DataStream.h"
#include "core/FatalError.h"
#include "system/SystemLibrary.h"

#include <ole2.h>

const char* applicationCaption = nullptr;
HINSTANCE instanceHandle = nullptr;
HICON messageBoxIcon = nullptr;
CommandLineOptions commandLineOptions;
HWND progressDialog = nullptr;
HWND backgroundWindow = nullptr;
HANDLE notificationThread = nullptr;

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// The installer's own file, open for reading while the process runs.
HANDLE installerFile = INVALID_HANDLE_VALUE;

void DispatchWaitingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Stand-in for the privilege operation of the security module: enables one
// privilege in the process token. Failure is of no consequence here.
void EnablePrivilegeStandIn(const char* name) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges;
    memset(&privileges, 0, sizeof(privileges));
    if (LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) {
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(privileges), nullptr, nullptr);
    }
    CloseHandle(token);
}

// Stand-in for the disk-file module: opens an existing file for reading,
// sharing reading and writing, and maps a failure to the file error code
// and its text.
int OpenForReadingStandIn(const String& path, HANDLE& file, const char*& errorText) {
    for (int attempt = 0;; ++attempt) {
        file = CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return 0;
        if (GetLastError() != ERROR_SHARING_VIOLATION || attempt >= 5) break;
        Sleep(100);
    }
    static const struct {
        DWORD error;
        int code;
        const char* text;
    } kErrors[] = {
        {ERROR_INVALID_NAME, 2, "The filename is invalid."},
        {ERROR_FILE_NOT_FOUND, 3, "The file was not found."},
        {ERROR_PATH_NOT_FOUND, 4, "The directory does not exist."},
        {ERROR_SHARING_VIOLATION, 5, "The file is locked by another application."},
        {ERROR_TOO_MANY_OPEN_FILES, 8, "Too many files are already open."},
        {ERROR_INVALID_PARAMETER, 9, "An invalid parameter was used."},
        {ERROR_FILE_EXISTS, 10, "The file already exists."},
        {ERROR_ACCESS_DENIED, 12, "Access denied."},
        {ERROR_BAD_NETPATH, 19, "The network path is not valid."},
    };
    DWORD error = GetLastError();
    for (const auto& e : kErrors) {
        if (e.error == error) {
            errorText = e.text;
            return e.code;
        }
    }
    errorText = "An unknown error occurred.";
    return 1;
}

// Stand-in for the installer's crash routine of the installation log: the
// report goes to the debugger output until the log exists, and the process
// ends.
int RecordCrashStandIn(const CrashRecord& record) {
    MemoryStream report;
    WriteText(report, "\r\nINSTALLER CRASHED!\r\n");
    WriteCrashReport(record, report);
    report.Buffer().Append('\0');
    OutputDebugStringA(report.Buffer().CStr());
    return 1;
}

// The uninstall run: needs no payload, so it is decided before the
// installer's own file is touched.
[[noreturn]] void RunUninstallPath() {
    if (commandLineOptions.uninstallName.IsEmpty()) UsageError("Product name required");
    // The uninstall run of commandLineOptions.uninstallName starts here; when
    // it removed the product, the notification request and the self-removal
    // follow. Its result does not change the exit code.
    ExitInstaller(0);
}

[[noreturn]] void RunInstallationPath() {
    SetCrashHandler(RecordCrashStandIn);

    // The installer reads itself through the module file name: the first
    // token of the command line is whatever the caller chose to put there.
    String path = ModuleFileName();
    const char* errorText = "";
    int error = OpenForReadingStandIn(path, installerFile, errorText);
    if (error != 0) {
        FatalErrorFormat("Error code 1: The installer could not open itself.\r\nFilename: %s\r\nError #%d: %s",
                         path.CStr(), error, errorText);
    }

    // The payload is read here from installerFile: header and checksum, the
    // settings block, the uninstaller image; then the wizard and the
    // installation sequence.

    ExitInstaller(1);
}

}  // namespace

void RestrictDllSearch() {
    // kernel32 is mapped in every process: GetModuleHandleA loads nothing.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
    typedef BOOL(WINAPI * SetDllDirectoryFunction)(const char*);
    SetDefaultDllDirectoriesFunction setDefault =
        GetEntryPoint<SetDefaultDllDirectoriesFunction>(kernel, "SetDefaultDllDirectories");
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // Older systems: at least take the program's current folder out of the
    // search.
    SetDllDirectoryFunction setDirectory = GetEntryPoint<SetDllDirectoryFunction>(kernel, "SetDllDirectoryA");
    if (setDirectory) setDirectory("");
}

String ModuleFileName() {
    String name;
    for (DWORD size = MAX_PATH;; size *= 2) {
        name.SetLength(static_cast<int32>(size));
        DWORD n = GetModuleFileNameA(nullptr, name.Data(), size);
        if (n == 0) {
            name.Clear();
            return name;
        }
        // A name that fills the buffer may have been cut short.
        if (n < size) {
            name.SetLength(static_cast<int32>(n));
            return name;
        }
        if (size >= 0x10000) {
            name.SetLength(static_cast<int32>(n));
            return name;
        }
    }
}

void UsageError(const char* message) {
    String program = ModuleFileName();
    int32 slash = program.FindCharReverse('\\');
    if (slash >= 0) program.Erase(0, slash + 1);
    String text = FormatUsageText(message, program.CStr());
    FatalError(text.CStr());
}

void ExitInstaller(int exitCode) {
    if (progressDialog) {
        DestroyWindow(progressDialog);
        progressDialog = nullptr;
    }
    if (backgroundWindow) {
        ShowWindow(backgroundWindow, SW_MINIMIZE);
        DestroyWindow(backgroundWindow);
        backgroundWindow = nullptr;
    }
    DispatchWaitingMessages();
    if (notificationThread) {
        WaitForSingleObject(notificationThread, INFINITE);
        CloseHandle(notificationThread);
        notificationThread = nullptr;
    }
    OleUninitialize();
    exit(exitCode);
}

void RunInstaller(HINSTANCE instance, const char* commandLine) {
    // Before anything can load a DLL by name.
    RestrictDllSearch();
    InstallFatalErrorBox();

    applicationCaption = "Lanthorn Setup";
    OleInitialize(nullptr);
    EnablePrivilegeStandIn("SeTakeOwnershipPrivilege");
    instanceHandle = instance;
    messageBoxIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

    String usageMessage;
    if (!ParseCommandLine(String(commandLine ? commandLine : ""), commandLineOptions, usageMessage))
        UsageError(usageMessage.CStr());

    if (commandLineOptions.uninstall) RunUninstallPath();
    RunInstallationPath();
}
