// The installer program end to end: installers built by lanthorn-build on
// the program just built run as separate processes. In automatic mode the
// test runs them as their debugger and reads what they report of the front
// end's decisions through the debug output; their message boxes are read
// and answered by the UI driver. An installation and an uninstall run
// beside planted DLLs must load none of them. The table of damaged
// installers from the builder's tests runs through the same program: each
// one must end with its numbered message and exit code 1 and leave nothing
// on the disk.
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/WindowsTestSupport.h"
#include "app/common/RunLock.h"
#include "app/frontend/Wizard.h"
#include "resources/ResourceIds.h"
#include "support/WideBytes.h"
#include "system_files/ScratchFolder.h"
#include "core/Array.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/Fonts.h"
#include "system/ShellFolders.h"
#include "system/Windows.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadWholeFile;
using testsupport::RunningUnderWine;
using testsupport::TemporaryFolder;
using testsupport::WindowsPath;

std::string Fixtures() { return WindowsPath(LANTHORN_INSTALLER_FIXTURES); }
std::string Installer(const char* name) { return Fixtures() + "\\" + name + ".exe"; }
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Names below a folder (sub-folders with a trailing backslash), sorted;
// with deep false only the folder's own entries.
std::vector<std::string> Listing(const std::string& folder, const std::string& prefix = "", bool deep = true) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            names.push_back(prefix + name + "\\");
            if (!deep) continue;
            for (const std::string& inner : Listing(folder + "\\" + name, prefix + name + "\\")) names.push_back(inner);
        } else {
            names.push_back(prefix + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveFolderTree(const std::string& path) {
    for (const std::string& name : Listing(path)) {
        if (name.back() != '\\') DeleteFileA((path + "\\" + name).c_str());
    }
    std::vector<std::string> folders = Listing(path);
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryA((path + "\\" + *it).c_str());
    RemoveDirectoryA(path.c_str());
}

// ---------------------------------------------------------------------------
// Runs under the test as debugger: exit code and the debug output.

struct ReportingRun {
    long exitCode = -1;  // -1: did not start or did not end in time
    std::string reported;
    std::vector<std::string> loadedDlls;  // full paths, as the debugger is told of them
    bool stopped = false;                 // the checkpoint was reached
};

// What the debugger does at the checkpoint the run reports ("Checkpoint:
// <name>" in its debug output): end the process there, while it waits for
// the debugger, or press the progress dialog's Cancel and answer Yes.
enum class AtCheckpoint { Kill, Cancel };
struct Checkpoint {
    std::string name;  // empty: none
    AtCheckpoint action = AtCheckpoint::Kill;
};

// The dialogs of a process that have a control of the given id.
HWND DialogWithControl(DWORD processId, int control) {
    struct Search {
        DWORD processId;
        int control;
        HWND found;
    } search = {processId, control, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s.processId || !IsWindowVisible(window) || !GetDlgItem(window, s.control)) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

ReportingRun RunReporting(const std::string& commandLine, DWORD timeoutMs = 120000,
                          const char* currentFolder = nullptr, const Checkpoint& checkpoint = Checkpoint()) {
    ReportingRun run;
    const std::string checkpointLine = "Checkpoint: " + checkpoint.name + "\r\n";
    bool answering = false;  // Cancel pressed: the question is to be answered
    std::string line = commandLine;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, currentFolder,
                        &startup, &process)) {
        // Failures print the report: it says why.
        run.reported = "could not start (error " + std::to_string(GetLastError()) + "): " + commandLine;
        return run;
    }
    DWORD start = GetTickCount();
    bool running = true;
    while (running) {
        DEBUG_EVENT event;
        if (answering) {
            HWND question = DialogWithControl(process.dwProcessId, IDYES);
            if (question) {
                PostMessageA(question, WM_COMMAND, IDYES, 0);
                answering = false;
            }
        }
        if (!WaitForDebugEvent(&event, answering ? 20 : 500)) {
            if (GetTickCount() - start > timeoutMs) {
                TerminateProcess(process.hProcess, 1);
                run.exitCode = -1;
                timeoutMs = 0xFFFFFFFF;  // collect the exit event
            }
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& text = event.u.DebugString;
                std::string piece(text.nDebugStringLength, '\0');
                SIZE_T read = 0;
                ReadProcessMemory(process.hProcess, text.lpDebugStringData, &piece[0], piece.size(), &read);
                piece.resize(read);
                while (!piece.empty() && piece.back() == '\0') piece.pop_back();
                run.reported += piece;
                if (!checkpoint.name.empty() && !run.stopped && run.reported.find(checkpointLine) != std::string::npos) {
                    run.stopped = true;
                    if (checkpoint.action == AtCheckpoint::Kill) {
                        TerminateProcess(process.hProcess, 255);
                    } else {
                        HWND dialog = DialogWithControl(process.dwProcessId, IDC_PROGRESS_BAR);
                        if (dialog) {
                            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CANCEL, BN_CLICKED),
                                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_CANCEL)));
                            answering = true;
                        }
                    }
                }
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    status = DBG_EXCEPTION_NOT_HANDLED;
                break;
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) {
                    char path[MAX_PATH * 2];
                    DWORD n = GetFinalPathNameByHandleA(event.u.LoadDll.hFile, path, sizeof(path), 0);
                    if (n > 0 && n < sizeof(path)) run.loadedDlls.push_back(path);
                    CloseHandle(event.u.LoadDll.hFile);
                }
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                if (timeoutMs != 0xFFFFFFFF) run.exitCode = static_cast<long>(event.u.ExitProcess.dwExitCode);
                running = false;
                break;
            default:
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

// The value of a "Name: value" line of the report; "<none>" without one.
std::string Reported(const std::string& report, const std::string& name) {
    std::string key = name + ": ";
    size_t at = report.find(key);
    if (at == std::string::npos || (at > 0 && report[at - 1] != '\n')) return "<none>";
    size_t end = report.find("\r\n", at);
    return report.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

// ---------------------------------------------------------------------------
// Runs through the UI driver with a script; its exit code (0 when every
// expectation held and the program's exit code matched) and its report.

struct DriverRun {
    long exitCode = -1;
    std::string output;
};

const long kDriverExpectationFailed = 123;
const long kDriverCannotStart = 125;

DriverRun RunDriver(const std::string& script) {
    TemporaryFolder folder("lanthorn-driver-");
    std::string scriptPath = folder.File("script.uid");
    std::string outputPath = folder.File("output.txt");
    std::ofstream(scriptPath.c_str(), std::ios::binary) << script;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    DriverRun run;
    if (output == INVALID_HANDLE_VALUE) return run;
    std::string line = Quoted(WindowsPath(LANTHORN_UIDRIVER)) + " --script " + Quoted(scriptPath);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process;
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 300000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            run.exitCode = static_cast<long>(code);
        } else {
            TerminateProcess(process.hProcess, 1);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(output);
    run.output = ReadWholeFile(outputPath);
    return run;
}

// A script that expects one error box with `text` and the exit code 1.
// A text as a quoted argument of a driver script.
std::string DriverText(const std::string& text) {
    std::string escaped = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped + "\"";
}

std::string ErrorBoxScript(const std::string& commandLine, const std::string& caption, const std::string& text) {
    return "timeout 120\nrun " + commandLine + "\nwait \"" + caption + "\"\nexpect-text " + DriverText(text) +
           "\nclick OK\nexpect-exit 1\n";
}

// Cancel on a page, and Yes to the question it asks first (whose caption
// ends with " Setup").
const char kCancelConfirmed[] = "click Cancel\nwait Setup\nclick Yes\n";

// The same for a refusal of the directory page: the page comes back with
// the folder kept, and the user cancels there.
std::string DirectoryPageRefusalScript(const std::string& installer, const std::string& directory,
                                       const std::string& text) {
    return "timeout 120\nrun " + installer + " /d:" + Quoted(directory) + "\nnext-until \"Installation Folder\"\n"
           "click 1001\nwait Error\nexpect-text " + DriverText(text) + "\nclick OK\nwait \"Installation Folder\"\n"
           "expect-control 1015 " + DriverText("text=" + directory) + "\n" + kCancelConfirmed + "expect-exit 1\n";
}

// The sizes of the files that the test projects install.
ValueArray<int32> ProjectFileSizes() {
    ValueArray<int32> sizes;
    std::string folder = WindowsPath(LANTHORN_INSTALLER_PROJECTS) + "\\files";
    for (const std::string& name : Listing(folder)) {
        sizes.Append(static_cast<int32>(ReadWholeFile(folder + "\\" + name).size()));
    }
    return sizes;
}

// ---------------------------------------------------------------------------

// The products of the test projects; every test starts and ends without an
// installation of them, so that none is taken for a previous installation.
const char* const kTestProducts[] = {"Lanthorn Installer Test", "Lanthorn Installer Test Registry",
                                     "Lanthorn Installer Test Silent", "Lanthorn Installer Test Password",
                                     "Lanthorn Installer Test Batches", "Lanthorn Installer Test Deletions",
                                     "Lanthorn Installer Test Upgrade", "Lanthorn Installer Test No Uninstaller",
                                     "Lanthorn Installer Test Round Trip", "Percent %s %d Tool", "Lantern Notes",
                                     "Lanthorn Installer Test Search Path", "Lanthorn Installer Test Native View",
                                     "Lanthorn Installer Test Whole Folder",
                                     "Lanthorn Installer Test Classic Wizard", "Lanthorn Installer Test Transaction",
                                     "Lanthorn Installer Test Per User"};

// The file types and keys of the transaction projects.
const char* const kTransactionClasses[] = {".ltxold", ".ltxdoc", ".ltxnew", "LanthornTest.TxOld", "LanthornTest.TxDoc",
                                           "LanthornTest.TxNew1", "LanthornTest.TxNew2"};

std::string UninstallKeyOf(const std::string& product) {
    return std::string(UninstallKeyPath) + "\\" + product;
}

// The value of a text value below HKEY_LOCAL_MACHINE; "<none>" without it.
std::string MachineValue(const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<none>";
    char data[2048];
    DWORD size = sizeof(data) - 1;
    DWORD type = 0;
    LONG result = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS) return "<none>";
    data[size] = 0;
    return data;
}

void SetMachineValue(const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr));
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

bool MachineKeyExists(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Entries directly in a folder (sub-folders with a trailing backslash),
// sorted; empty when the folder is missing.
std::vector<std::string> Entries(std::string folder) {
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return Listing(folder, "", false);
}

// What a refused run must leave as it found it: the product's uninstall
// key (none, unless an earlier installation made one, and then unchanged),
// and the nearest folder at or above the target that exists with the
// entries it had: nothing installed into a folder that was there, no folder
// made (and left) for one that was not. Taken before the run, checked after
// it.
class LeftAsItWas {
public:
    LeftAsItWas(const std::string& product, const std::string& target) : LeftAsItWas(product) {
        existing_ = target;
        while (!existing_.empty() && !FolderExists(existing_)) {
            size_t cut = existing_.rfind('\\');
            existing_.resize(cut == std::string::npos ? 0 : cut);
        }
        entries_ = Entries(existing_);
    }
    // Only the uninstall key: for a target whose entries change by
    // themselves.
    explicit LeftAsItWas(const std::string& product) : product_(product), registration_(Registration()) {}

    void Check() const {
        EXPECT_EQ(registration_, Registration()) << "the refused run registered " << product_;
        if (!existing_.empty()) {
            EXPECT_EQ(entries_, Entries(existing_)) << "the refused run changed " << existing_;
        }
    }

private:
    std::vector<std::string> Registration() const {
        std::string key = UninstallKeyOf(product_);
        if (!MachineKeyExists(key)) return {};
        return {MachineValue(key, "DisplayVersion"), MachineValue(key, "InstallLocation"),
                MachineValue(key, "UninstallString")};
    }
    std::string product_;
    std::vector<std::string> registration_;
    std::string existing_;
    std::vector<std::string> entries_;
};

void RemoveTestInstallations() {
    for (const char* product : kTestProducts) {
        std::string location = MachineValue(UninstallKeyOf(product), "InstallLocation");
        if (location != "<none>" && location.size() > 3) RemoveFolderTree(location);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKeyOf(product).c_str());
        RemoveFolderTree(std::string(ProgramsDir().CStr()) + "\\" + product);
        // The test projects make their links for all users.
        RemoveFolderTree(std::string(SMProgramsAllDir().CStr()) + "\\" + product);
    }
    // The per-user installation's key, folder, link, product key and
    // association.
    RegDeleteKeyA(HKEY_CURRENT_USER, UninstallKeyOf("Lanthorn Installer Test Per User").c_str());
    if (!UserProgramsDir().IsEmpty()) {
        RemoveFolderTree(std::string(UserProgramsDir().CStr()) + "\\Lanthorn Installer Test Per User");
    }
    RemoveFolderTree(std::string(SMProgramsDir().CStr()) + "\\Lanthorn Per User");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Lanthorn Installer Test Vendor\\Per User");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Classes\\.lanthornperuser");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Classes\\LanthornTest.PerUserDoc\\shell\\open\\command");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Classes\\LanthornTest.PerUserDoc\\shell\\open");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Classes\\LanthornTest.PerUserDoc\\shell");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Classes\\LanthornTest.PerUserDoc");
    // The round trip's nested Start-menu folder, product key and the
    // classes-root key a test lists for it.
    RemoveFolderTree(std::string(SMProgramsAllDir().CStr()) + "\\Lanthorn Round Trip");
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegDeleteKeyA(root, "Software\\Lanthorn Installer Test Vendor\\Round Trip");
        RegDeleteKeyA(root, "Software\\Lanthorn Installer Test Vendor");
    }
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "LanthornTest.Doc\\shell");
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "LanthornTest.Doc");
    for (const char* key : kTransactionClasses) RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
    RemoveFolderTree(std::string(SMProgramsAllDir().CStr()) + "\\Lanthorn Transaction");
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegDeleteKeyA(root, "Software\\Lanthorn Installer Test Vendor\\Transaction");
        RegDeleteKeyA(root, "Software\\Lanthorn Installer Test Vendor");
    }
}

class InstallerRunTest : public testing::Test {
protected:
    void SetUp() override { RemoveTestInstallations(); }
    void TearDown() override {
        RemoveTestInstallations();
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Lanthorn Installer Test");
        RemoveFolderTree(folder.Path());
    }
    TemporaryFolder folder{"lanthorn-run-"};
};

TEST_F(InstallerRunTest, AutomaticRunReportsTheFrontEndDecisions) {
    std::string target = folder.File("Target Folder");
    ReportingRun run = RunReporting(Quoted(Installer("plain")) + " /a /d:" + Quoted(target) + " /n:\"Renamed Product\"");
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ("Renamed Product 1.0", Reported(run.reported, "Product"));
    EXPECT_EQ("yes", Reported(run.reported, "Automatic mode"));
    EXPECT_EQ(target, Reported(run.reported, "Installation directory"));
    EXPECT_TRUE(FolderExists(target));
    EXPECT_EQ(target + "\\Uninstall", Reported(run.reported, "Uninstall folder"));
    // The Start-menu folder defaults to the product name the option gave.
    EXPECT_EQ("Renamed Product", Reported(run.reported, "Start menu folder"));
    EXPECT_EQ("no", Reported(run.reported, "Previous installation"));
    EXPECT_EQ("no", Reported(run.reported, "Reinstall"));
    EXPECT_EQ("yes", Reported(run.reported, "Create uninstaller"));
    std::string installer = ReadWholeFile(Installer("plain"));
    long image = atol(Reported(run.reported, "Uninstaller image").c_str());
    EXPECT_GT(image, 0);
    EXPECT_LT(image, static_cast<long>(installer.size()));
    // The files in whole clusters, and the uninstaller written beside them.
    int64 required = RequiredSpace(ProjectFileSizes(), ClusterSize(String(target.c_str()))) + image;
    EXPECT_EQ(std::to_string(required), Reported(run.reported, "Required space"));
    EXPECT_GT(atol(Reported(run.reported, "Archive").c_str()), 0);
}

TEST_F(InstallerRunTest, DefaultDirectoryLiesBelowProgramFiles) {
    std::string expected = std::string(ProgramsDir().CStr()) + "\\Lanthorn Installer Test";
    bool existed = FolderExists(expected);
    ReportingRun run = RunReporting(Quoted(Installer("plain")) + " /a");
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ(expected, Reported(run.reported, "Installation directory"));
    EXPECT_TRUE(FolderExists(expected));
    if (!existed) RemoveDirectoryA(expected.c_str());
}

TEST_F(InstallerRunTest, AutomaticRunInstallsTheProductAndRegistersItsUninstaller) {
    std::string target = folder.File("Installed Here");
    ReportingRun run = RunReporting(Quoted(Installer("plain")) + " /a /d:" + Quoted(target));
    ASSERT_EQ(1, run.exitCode) << run.reported;
    // Without errors and without AlwaysWriteLog no Install.LOG is written.
    std::vector<std::string> expected = {"Uninstall\\", "Uninstall\\Uninstall.DAT", "Uninstall\\Uninstall.exe",
                                         "data.txt", "readme.txt"};
    EXPECT_EQ(expected, Listing(target));
    std::string projectFiles = WindowsPath(LANTHORN_INSTALLER_PROJECTS) + "\\files\\";
    EXPECT_EQ(ReadWholeFile(projectFiles + "data.txt"), ReadWholeFile(target + "\\data.txt"));

    // The uninstaller is the installer without its payload, and it starts.
    std::string uninstaller = ReadWholeFile(target + "\\Uninstall\\Uninstall.exe");
    long image = atol(Reported(run.reported, "Uninstaller image").c_str());
    EXPECT_EQ(static_cast<size_t>(image), uninstaller.size());

    std::string key = UninstallKeyOf("Lanthorn Installer Test");
    EXPECT_EQ("Lanthorn Installer Test", MachineValue(key, "DisplayName"));
    EXPECT_EQ("1.0", MachineValue(key, "DisplayVersion"));
    EXPECT_EQ(target, MachineValue(key, "InstallLocation"));
    EXPECT_EQ("\"" + target + "\\Uninstall\\Uninstall.exe\" /u:\"Lanthorn Installer Test\"",
              MachineValue(key, "UninstallString"));

    // Uninstall.DAT: the records of what the run made, then the texts.
    std::string data = ReadWholeFile(target + "\\Uninstall\\Uninstall.DAT");
    EXPECT_NE(std::string::npos, data.find(target + "\\data.txt\r\n")) << data;
    EXPECT_NE(std::string::npos, data.find("\r\n\r\n[Strings]\r\n~10\r\n")) << data;
    // The uninstaller's link in the product's Start-menu folder (a default
    // flag), recorded for removal.
    std::string link = std::string(SMProgramsAllDir().CStr()) + "\\Lanthorn Installer Test\\";
    std::vector<std::string> links = Listing(link);
    ASSERT_EQ(1u, links.size());
    link += links[0];
    EXPECT_NE(std::string::npos, data.find(link + "\r\n")) << data;

    // A second run finds the first one and installs over it.
    run = RunReporting(Quoted(Installer("plain")) + " /a");
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ("yes", Reported(run.reported, "Reinstall"));
    EXPECT_EQ(target, Reported(run.reported, "Installation directory"));
}

// The batches run in the installation folder with the SET block before
// them; the command line's additions follow the settings' texts ("~~" is a
// line break), and the captured ones end up in Install.LOG under their
// titles. Neither the batch file nor the capture file stays behind.
TEST_F(InstallerRunTest, BatchesWithCommandLineAdditionsAndCapturedOutput) {
    std::string target = folder.File("Batches");
    ReportingRun run = RunReporting(Quoted(Installer("batches")) + " /a /d:" + Quoted(target) +
                                    " /b1:\"echo b1~~echo b1 second\" /b2:\"echo b2\" /b3:\"echo b3>b3.txt\"");
    ASSERT_EQ(1, run.exitCode) << run.reported;

    std::string log = ReadWholeFile(target + "\\Uninstall\\Install.LOG");
    EXPECT_NE(std::string::npos, log.find("\r\nRunning Pre-Installation Batch...\r\npre 2.5\r\nb1\r\nb1 second\r\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("\r\nRunning Post-Installation Batch...\r\npost " + target + "\r\nb2\r\n"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("exit")) << "the exit batch is never captured";

    EXPECT_EQ("post\r\n", ReadWholeFile(target + "\\post.txt"));
    EXPECT_EQ("exit\r\n", ReadWholeFile(target + "\\exit.txt"));
    EXPECT_EQ("b3\r\n", ReadWholeFile(target + "\\b3.txt"));
    EXPECT_FALSE(FileExists(target + "\\SETUPBAT.BAT"));
    EXPECT_FALSE(FileExists(target + "\\ls_batch.log"));
}

// The deletion rules list their files inside the installation folder even
// when its name holds a semicolon (the separator of pattern lines). Cut at
// the semicolon, the folder would be the drive's root: the matches would be
// taken for files of the same names there, and the recursion would walk
// every folder of the drive.
TEST_F(InstallerRunTest, DeletionRulesStayInsideAFolderWhoseNameHoldsASemicolon) {
    const std::string target = "C:\\Lanthorn Apps;Old";
    const std::string beside = "C:\\Lanthorn Beside";
    struct Cleanup {
        std::vector<std::string> folders;
        std::vector<std::string> files;
        ~Cleanup() {
            for (const std::string& file : files) DeleteFileA(file.c_str());
            for (const std::string& folder : folders) RemoveFolderTree(folder);
        }
    } cleanup{{target, beside}, {"C:\\lanthorn-probe.tmp", "C:\\lanthorn-probe.old"}};
    for (const std::string& made : {target, target + "\\sub", beside})
        ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr)) << made;
    const std::vector<std::string> inside = {"lanthorn-probe.tmp", "sub\\b.tmp", "lanthorn-probe.old", "sub\\d.old"};
    const std::vector<std::string> outside = {"C:\\lanthorn-probe.tmp", "C:\\lanthorn-probe.old",
                                              beside + "\\x.tmp", beside + "\\y.old"};
    for (const std::string& name : inside) std::ofstream(target + "\\" + name) << "planted";
    std::ofstream(target + "\\keep.txt") << "kept";
    for (const std::string& path : outside) std::ofstream(path) << "outside";

    ReportingRun run = RunReporting(Quoted(Installer("deletions")) + " /a /d:" + Quoted(target));
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ(target, Reported(run.reported, "Installation directory"));

    for (const std::string& name : inside) EXPECT_FALSE(FileExists(target + "\\" + name)) << name;
    EXPECT_EQ("kept", ReadWholeFile(target + "\\keep.txt"));
    EXPECT_TRUE(FileExists(target + "\\readme.txt"));
    for (const std::string& path : outside) EXPECT_EQ("outside", ReadWholeFile(path)) << path;
}

// Over a previous installation the Reinstall Batch runs after the
// Pre-Installation Batch, preceded by the Upgrade Batch when the previous
// version is older; a new installation runs neither. The previous
// installation is an uninstall key naming the folder and its version; the
// reinstall question (asked outside automatic mode) is answered Yes.
TEST_F(InstallerRunTest, UpgradeAndReinstallBatchesRunInOrder) {
    struct Case {
        const char* previousVersion;  // null: no previous installation
        const char* question;
        const char* order;
    } cases[] = {
        {nullptr, nullptr, "pre\r\n"},
        {"1.9", "An older version", "pre\r\nupgrade\r\nreinstall\r\n"},
        {"2.0", "This version", "pre\r\nreinstall\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previousVersion ? c.previousVersion : "new");
        RemoveTestInstallations();
        std::string target = folder.File("Upgrade " + std::to_string(++n));
        ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
        std::string script = "timeout 120\nrun " + Quoted(Installer("upgrade")) + " /d:" + Quoted(target) + "\n";
        if (c.previousVersion) {
            std::string key = UninstallKeyOf("Lanthorn Installer Test Upgrade");
            SetMachineValue(key, "InstallLocation", target);
            SetMachineValue(key, "DisplayVersion", c.previousVersion);
            script += "next-until \"Lanthorn Installer Test Upgrade Setup\"\nexpect-text \"" +
                      std::string(c.question) + "\"\nclick Yes\n";
        }
        script += "next-until \"Installation Complete\"\nclick OK\nexpect-exit 1\n";
        DriverRun run = RunDriver(script);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(c.order, ReadWholeFile(target + "\\order.txt"));
        EXPECT_TRUE(FileExists(target + "\\data.txt"));
    }
}

// Without CreateUninstaller the product's files are installed and nothing
// of an uninstallation is written: no uninstaller, no Uninstall.DAT, no
// uninstall key. The uninstall sub-folder, made for the run and left
// empty, is removed at the end.
TEST_F(InstallerRunTest, WithoutUninstallerOnlyTheProductIsInstalled) {
    std::string target = folder.File("No Uninstaller");
    ReportingRun run = RunReporting(Quoted(Installer("nouninstaller")) + " /a /d:" + Quoted(target));
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ("no", Reported(run.reported, "Create uninstaller"));
    EXPECT_EQ(target + "\\Uninstall", Reported(run.reported, "Uninstall folder"));
    std::vector<std::string> expected = {"data.txt", "readme.txt"};
    EXPECT_EQ(expected, Listing(target));
    std::string projectFiles = WindowsPath(LANTHORN_INSTALLER_PROJECTS) + "\\files\\";
    EXPECT_EQ(ReadWholeFile(projectFiles + "data.txt"), ReadWholeFile(target + "\\data.txt"));
    EXPECT_FALSE(MachineKeyExists(UninstallKeyOf("Lanthorn Installer Test No Uninstaller")));
}

// A machine-wide registry value kept as raw bytes and put back afterwards.
class MachineValueKept {
public:
    MachineValueKept(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
        HKEY handle;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return;
        DWORD size = 0;
        if (RegQueryValueExW(handle, name_, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            data_.assign(size, '\0');
            had_ = RegQueryValueExW(handle, name_, nullptr, &type_, reinterpret_cast<BYTE*>(&data_[0]), &size) ==
                   ERROR_SUCCESS;
            data_.resize(size);
        }
        RegCloseKey(handle);
    }
    ~MachineValueKept() { Write(had_, type_, data_); }
    MachineValueKept(const MachineValueKept&) = delete;
    MachineValueKept& operator=(const MachineValueKept&) = delete;

    const std::string& Data() const { return data_; }
    DWORD Type() const { return type_; }
    std::string Read(DWORD* type = nullptr) const {
        std::string data;
        HKEY handle;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return data;
        DWORD size = 0, kind = 0;
        if (RegQueryValueExW(handle, name_, nullptr, &kind, nullptr, &size) == ERROR_SUCCESS) {
            data.assign(size, '\0');
            RegQueryValueExW(handle, name_, nullptr, &kind, reinterpret_cast<BYTE*>(&data[0]), &size);
            data.resize(size);
        }
        if (type) *type = kind;
        RegCloseKey(handle);
        return data;
    }
    void Write(bool present, DWORD type, const std::string& data) const {
        HKEY handle;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return;
        if (present) {
            RegSetValueExW(handle, name_, 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
        } else {
            RegDeleteValueW(handle, name_);
        }
        RegCloseKey(handle);
    }

private:
    const wchar_t* key_;
    const wchar_t* name_;
    bool had_ = false;
    DWORD type_ = 0;
    std::string data_;
};

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The installation folder joins the machine's Path value once, also on a
// second run, and the uninstall key records the entry. A pending deletion
// of a file the run writes (left by an earlier uninstallation) leaves the
// restart list with a note in Install.LOG; another program's stays.
TEST_F(InstallerRunTest, SearchPathAndPendingDeletionOfAnInstalledFile) {
    MachineValueKept path(L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", L"Path");
    MachineValueKept pending(L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", L"PendingFileRenameOperations");
    ASSERT_EQ(DWORD(REG_EXPAND_SZ), path.Type());
    const std::string before = path.Read();
    // Nothing reads autoexec.bat on this system: a missing one stays missing.
    const std::string autoexec = std::string(1, BootDrive()) + ":\\autoexec.bat";
    const bool hadAutoexec = FileExists(autoexec);
    const std::string autoexecKept = hadAutoexec ? ReadWholeFile(autoexec) : std::string();
    std::string target = folder.File("On The Path");
    const std::string zero(2, '\0');
    const std::string others = WideBytes("\\??\\C:\\Other\\left.tmp") + zero + zero;
    pending.Write(true, REG_MULTI_SZ, WideBytes("\\??\\" + target + "\\data.txt") + zero + zero + others + zero);

    ReportingRun run = RunReporting(Quoted(Installer("searchpath")) + " /a /d:" + Quoted(target));
    ASSERT_EQ(1, run.exitCode) << run.reported;
    DWORD type = 0;
    std::string after = path.Read(&type);
    EXPECT_EQ(DWORD(REG_EXPAND_SZ), type);
    EXPECT_EQ(1u, Occurrences(after, WideBytes(";" + target) + zero)) << "the folder as the last entry";
    std::string key = UninstallKeyOf("Lanthorn Installer Test Search Path");
    EXPECT_EQ(target, MachineValue(key, "PathEntry"));
    EXPECT_EQ(others + zero, pending.Read());
    std::string log = ReadWholeFile(target + "\\Uninstall\\Install.LOG");
    EXPECT_NE(std::string::npos,
              log.find("File \"" + target + "\\data.txt\" was removed from the list of pending deletions.\r\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("Ignoring delayed deletion: C:\\Other\\left.tmp\r\n")) << log;

    run = RunReporting(Quoted(Installer("searchpath")) + " /a");
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ("yes", Reported(run.reported, "Reinstall"));
    EXPECT_EQ(after, path.Read()) << "never twice";
    EXPECT_EQ(target, MachineValue(key, "PathEntry")) << "the first run's record stays";

    // The uninstallation takes out exactly the recorded entry.
    run = RunReporting(Quoted(target + "\\Uninstall\\Uninstall.exe") +
                       " /a /u:\"Lanthorn Installer Test Search Path\"");
    EXPECT_EQ(0, run.exitCode) << run.reported;
    EXPECT_EQ(before, path.Read()) << "the Path value as it was, byte for byte";
    EXPECT_EQ("<none>", MachineValue(key, "PathEntry"));
    if (hadAutoexec) {
        std::ofstream(autoexec, std::ios::binary | std::ios::trunc) << autoexecKept;
    } else {
        EXPECT_FALSE(FileExists(autoexec));
        DeleteFileA(autoexec.c_str());
    }
}

TEST_F(InstallerRunTest, RunWithoutAutomaticModeGoesThroughThePages) {
    // The greeting (the first page: no Back), then the directory page with
    // the /d: folder filled in and Back; its button says Install, as no page
    // follows. A refused folder brings the page back with the text kept; a
    // good one installs.
    std::string target = folder.File("Interactive\\Product");
    DriverRun run = RunDriver(
        "timeout 120\nrun " + Quoted(Installer("plain")) + " /d:\"C:\\\"\n"
        "wait Welcome\nexpect-text \"Welcome to the installation of Lanthorn Installer Test\"\nexpect-control 1001 \"text=&Next >\" enabled\nexpect-control 1003 text=Cancel\n"
        "expect-control 1021 visible\nexpect-control 1031 hidden\nclick 1001\n"
        "wait \"Installation Folder\"\nexpect-control 1009 \"text=Choose the folder in which Lanthorn Installer "
        "Test is to be installed:\"\nexpect-control 1015 \"text=C:\\\\\"\nexpect-control 1013 enabled\n"
        "expect-control 1031 \"text=< &Back\" visible enabled\nexpect-control 1001 text=&Install\nclick 1001\n"
        "wait Error\nexpect-text \"Please choose a folder, not the root folder of a drive.\"\nclick OK\n"
        "wait \"Installation Folder\"\nexpect-control 1015 \"text=C:\\\\\"\ntype 1015 " + DriverText(target) +
        "\nclick 1001\n"
        "wait \"Installation Complete\"\nexpect-text \"Lanthorn Installer Test\"\nclick OK\nexpect-exit 1\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(FileExists(target + "\\readme.txt"));
}

// The keyboard moves through a page as the mouse does: Tab from the
// folder edit to Browse, Back, Next and Cancel; Enter is Next; Alt+B is
// Back; Esc is Cancel, which asks first, and Enter there (Yes) ends the
// run.
TEST_F(InstallerRunTest, PagesAnswerTheKeyboard) {
    std::string target = folder.File("Keyboard\\Lantern Notes");
    LeftAsItWas untouched("Lantern Notes", target);
    DriverRun run = RunDriver("timeout 120\nrun " + Quoted(Installer("complete")) + " /d:" + Quoted(target) +
                              "\nnext-until \"Installation Folder\"\nexpect-focus 1015\nkey tab\n"
                              "expect-focus 1013\nkey tab\nexpect-focus 1031\nkey tab\nexpect-focus 1001\nkey tab\n"
                              "expect-focus 1003\nkey tab\nexpect-focus 1015\nkey enter\nwait \"Start Menu Folder\"\n"
                              "key alt+b\nwait \"Installation Folder\"\nkey enter\nwait \"Start Menu Folder\"\n"
                              "key escape\nwait \"Lantern Notes Setup\"\n"
                              "expect-text \"Do you really want to cancel the installation of Lantern Notes?\"\n"
                              "key enter\nexpect-exit 1\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
    untouched.Check();
    EXPECT_FALSE(FolderExists(folder.File("Keyboard"))) << run.output;
}

// The language page translates itself as the choice changes, and the run
// goes on in the chosen language (rows the project left out keep the
// built-in English text).
TEST_F(InstallerRunTest, ChosenLanguageTranslatesThePages) {
    DriverRun run = RunDriver(
        "timeout 120\nrun " + Quoted(Installer("complete")) + " /d:" + Quoted(folder.File("Unused")) +
        "\nwait \"Choose Your Language\"\nexpect-control 1017 visible\nexpect-control 1001 \"text=&Next >\"\n"
        "select 1017 Deutsch\nsleep 300\nexpect-control 1001 \"text=&Weiter >\"\nexpect-control 1003 text=Abbrechen\n"
        "select 1017 English\nsleep 300\nexpect-control 1003 text=Cancel\nselect 1017 Deutsch\nsleep 300\n"
        "click 1001\nwait Welcome\nexpect-text \"Willkommen bei der Installation von Lantern Notes.\"\n"
        "expect-control 1001 \"text=&Weiter >\"\nexpect-control 1031 \"text=< &Zur\xC3\xBC" "ck\"\nclick Abbrechen\n"
        "wait \"Lantern Notes Setup\"\nclick Yes\nexpect-exit 1\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
}

// Browse starts at the folder in the edit and gives back the one chosen
// (the shell's spelling shows that it went through the browser: the edit
// held the folder in capitals; the browser fills its tree in the
// background, so OK waits until the starting folder is selected), with the
// last component of the folder the page first showed appended, unless the
// chosen folder already ends with it. On the Start-menu page the browser is
// rooted at the Programs folder; OK on the root itself is no folder below
// it, so the page keeps its text. With browse_appends_folder off the chosen
// folder stands as it is; that project has no Back and no question before
// Cancel either.
TEST_F(InstallerRunTest, BrowseKeepsTheProductsFolder) {
    // Not below the temporary folder: the browser walks its tree down to the
    // starting folder, and under Wine a level whose entries other tests are
    // making and removing meanwhile can stop the walk there.
    const std::string top = "C:\\Lanthorn Browse " + std::to_string(GetCurrentProcessId());
    const std::string existing = top + "\\Browse Start";
    const std::string inner = existing + "\\Notes Here";
    ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(existing.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    auto upper = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        return text;
    };
    const std::string complete = "run " + Quoted(Installer("complete")) + " /d:" +
                                 Quoted(folder.File("Unused\\Notes Here")) + "\nnext-until \"Installation Folder\"\n";
    const std::string cancel = "click Cancel\nwait \"Lantern Notes Setup\"\nclick Yes\nexpect-exit 1\n";
    DriverRun run = RunDriver(
        "timeout 120\n" + complete + "type 1015 " + DriverText(upper(existing)) +
        "\nclick 1013\nwait \"Browse for Folder\"\nexpect-text \"Browse Start\"\nclick OK\n"
        "wait \"Installation Folder\"\nexpect-control 1015 " + DriverText("text=" + inner) +
        "\nclick 1001\nwait \"Start Menu Folder\"\ntype 1015 \"Vendor\\\\Tools\"\n"
        "click 1013\nwait \"Browse for Folder\"\nexpect-text Programs\nclick OK\nwait \"Start Menu Folder\"\n"
        "sleep 300\nexpect-control 1015 \"text=Vendor\\\\Tools\"\n" + cancel +
        // A folder that ends with the product's folder already keeps it once.
        complete + "type 1015 " + DriverText(upper(inner)) +
        "\nclick 1013\nwait \"Browse for Folder\"\nexpect-text \"Notes Here\"\nclick OK\n"
        "wait \"Installation Folder\"\nexpect-control 1015 " + DriverText("text=" + inner) + "\n" + cancel +
        // The seed's wizard: the chosen folder as it is, no Back, and Cancel
        // ends the run at once.
        "run " + Quoted(Installer("classicwizard")) + " /d:" + Quoted(folder.File("Unused\\Classic")) +
        "\nnext-until \"Installation Folder\"\nexpect-control 1031 hidden\ntype 1015 " + DriverText(upper(existing)) +
        "\nclick 1013\nwait \"Browse for Folder\"\nexpect-text \"Browse Start\"\nclick OK\n"
        "wait \"Installation Folder\"\nexpect-control 1015 " + DriverText("text=" + existing) +
        "\nclick Cancel\nexpect-exit 1\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
    RemoveDirectoryA(inner.c_str());
    RemoveDirectoryA(existing.c_str());
    RemoveDirectoryA(top.c_str());
}

// Back returns to the page before with what was chosen there kept: the
// language (the pages come back in German), the folder and the Start-menu
// text typed; the first page has none. Forward again, the pages show what
// the user left in them.
TEST_F(InstallerRunTest, BackKeepsWhatEveryPageWasGiven) {
    const std::string chosen = folder.File("Back\\Chosen Notes");
    LeftAsItWas untouched("Lantern Notes", chosen);
    std::string script = "timeout 120\nrun " + Quoted(Installer("complete")) + " /d:" +
                         Quoted(folder.File("Back\\Lantern Notes")) +
                         "\nwait \"Choose Your Language\"\nselect 1017 Deutsch\nsleep 300\n"
                         "click 1001\nwait Welcome\nexpect-control 1031 visible\nclick 1001\n"
                         "wait \"License Agreement\"\nclick 1001\nwait \"Read Me\"\nclick 1001\nwait \"Read Me\"\n"
                         "click 1001\nwait \"Installation Folder\"\ntype 1015 " + DriverText(chosen) +
                         "\nclick 1001\nwait \"Start Menu Folder\"\ntype 1015 \"Example\\\\Notes\"\nclick 1031\n"
                         "wait \"Installation Folder\"\nexpect-control 1015 " + DriverText("text=" + chosen) +
                         "\nclick 1031\nwait \"Read Me\"\nclick 1031\nwait \"Read Me\"\nclick 1031\n"
                         "wait \"License Agreement\"\nclick 1031\nwait Welcome\nclick 1031\n"
                         "wait \"Choose Your Language\"\nexpect-control 1001 \"text=&Weiter >\"\nclick 1001\n"
                         "wait Welcome\nexpect-text \"Willkommen bei der Installation von Lantern Notes.\"\n"
                         "next-until \"Installation Folder\"\nexpect-control 1015 " + DriverText("text=" + chosen) +
                         "\nclick 1001\nwait \"Start Menu Folder\"\nexpect-control 1015 \"text=Example\\\\Notes\"\n"
                         "click 1003\nwait \"Lantern Notes Setup\"\nclick Yes\nexpect-exit 1\n";
    DriverRun run = RunDriver(script);
    EXPECT_EQ(0, run.exitCode) << run.output;
    untouched.Check();
    EXPECT_FALSE(FolderExists(folder.File("Back"))) << run.output;
}

// Every page of the fullest example, in order, with its texts. Cancel on
// any of them asks first; No keeps the page as it was, and Esc then asks
// again; Yes ends the run with exit code 1 and leaves nothing behind (no
// page makes the folder).
TEST_F(InstallerRunTest, EveryPageAsksBeforeCancelEndsTheRun) {
    const std::string product = "Lantern Notes";
    std::string target = folder.File("Cancelled\\Lantern Notes");
    struct Page {
        const char* caption;
        const char* checks;
    } pages[] = {
        {"Choose Your Language", "expect-control 1017 visible\nexpect-text \"Please choose the language\"\n"},
        {"Welcome", "expect-text \"Welcome to the installation of Lantern Notes\"\n"},
        {"License Agreement", "expect-control 1001 \"text=I &Agree\"\nexpect-control 1003 text=&Decline\n"
                              "expect-control 1005 visible\n"},
        {"Read Me", "expect-control 1005 \"text=Thank you for choosing Lantern Notes.\"\n"},
        {"Read Me", "expect-control 1005 visible\n"},
        {"Installation Folder", ""},  // the folder given with /d:, below
        {"Start Menu Folder", "expect-control 1015 \"text=Lantern Notes\"\nexpect-control 1001 text=&Install\n"},
    };
    for (size_t cancelAt = 0; cancelAt < sizeof(pages) / sizeof(pages[0]); ++cancelAt) {
        SCOPED_TRACE(pages[cancelAt].caption + std::string(" ") + std::to_string(cancelAt));
        LeftAsItWas untouched(product, target);
        std::string script = "timeout 120\nrun " + Quoted(Installer("complete")) + " /d:" + Quoted(target) + "\n";
        for (size_t i = 0; i <= cancelAt; ++i) {
            std::string checks = std::string(pages[i].caption) == "Installation Folder"
                                     ? "expect-control 1015 " + DriverText("text=" + target) + "\n"
                                     : std::string(pages[i].checks);
            script += std::string("wait \"") + pages[i].caption + "\"\n" + checks;
            if (i < cancelAt) {
                script += "click 1001\n";
                continue;
            }
            script += "click 1003\nwait \"Lantern Notes Setup\"\n"
                      "expect-text \"Do you really want to cancel the installation of Lantern Notes?\"\nclick No\n"
                      "wait \"" + std::string(pages[i].caption) + "\"\n" + checks +
                      "key escape\nwait \"Lantern Notes Setup\"\nclick Yes\n";
        }
        script += "expect-exit 1\n";
        DriverRun run = RunDriver(script);
        EXPECT_EQ(0, run.exitCode) << run.output;
        untouched.Check();
        EXPECT_FALSE(FolderExists(folder.File("Cancelled"))) << run.output;
    }
}

TEST_F(InstallerRunTest, PasswordPageGuardsTheInstallationEvenInAutomaticMode) {
    std::string target = folder.File("Guarded");
    // OK stays disabled until the typed text matches; Cancel (once the
    // user confirmed it) ends the run before anything is installed. Alone
    // in automatic mode, the page is the first: no Back.
    LeftAsItWas untouched("Lanthorn Installer Test Password", target);
    DriverRun refused = RunDriver("timeout 120\nrun " + Quoted(Installer("password")) + " /a /d:" + Quoted(target) +
                                  "\nwait Password\nexpect-text \"Please enter the installation password:\"\n"
                                  "expect-control 1031 hidden\n"
                                  "expect-control 1001 disabled\ntype 1019 \"open sesam\"\n"
                                  "expect-control 1001 disabled\ntype 1019 \"Open sesame\"\n"
                                  "expect-control 1001 disabled\nclick Cancel\nwait \"Password Setup\"\nclick Yes\n"
                                  "expect-exit 1\n");
    EXPECT_EQ(0, refused.exitCode) << refused.output;
    untouched.Check();

    // Through the pages, the password is kept when the user goes back to
    // it: OK is enabled at once.
    DriverRun back = RunDriver("timeout 120\nrun " + Quoted(Installer("password")) + " /d:" + Quoted(target) +
                               "\nwait Welcome\nclick 1001\nwait Password\nexpect-control 1031 visible\n"
                               "type 1019 \"open sesame\"\nclick 1001\nwait \"Installation Folder\"\nclick 1031\n"
                               "wait Password\nexpect-control 1001 enabled\nclick 1031\nwait Welcome\nclick 1001\n"
                               "wait Password\nexpect-control 1001 enabled\nclick Cancel\nwait \"Password Setup\"\n"
                               "click Yes\nexpect-exit 1\n");
    EXPECT_EQ(0, back.exitCode) << back.output;
    untouched.Check();

    DriverRun accepted = RunDriver("timeout 120\nrun " + Quoted(Installer("password")) + " /a /d:" + Quoted(target) +
                                   "\nwait Password\ntype 1019 \"open sesame\"\nexpect-control 1001 enabled\n"
                                   "click 1001\nexpect-exit 1\n");
    EXPECT_EQ(0, accepted.exitCode) << accepted.output;
    EXPECT_TRUE(FileExists(target + "\\readme.txt"));
}

TEST_F(InstallerRunTest, SettingsCanSwitchAutomaticModeOn) {
    std::string target = folder.File("Silent");
    ReportingRun run = RunReporting(Quoted(Installer("silent")) + " /d:" + Quoted(target));
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ("yes", Reported(run.reported, "Automatic mode"));
    EXPECT_EQ(target, Reported(run.reported, "Installation directory"));
}

TEST_F(InstallerRunTest, DirectoryFromARegistryValue) {
    std::string target = folder.File("From Registry");
    CreateDirectoryA(target.c_str(), nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Lanthorn Installer Test", 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &key, nullptr));
    RegSetValueExA(key, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(target.c_str()),
                   static_cast<DWORD>(target.size() + 1));
    RegCloseKey(key);
    // The registry's directory wins over /d:.
    ReportingRun run = RunReporting(Quoted(Installer("registry")) + " /a /d:" + Quoted(folder.File("Ignored")));
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ(target, Reported(run.reported, "Installation directory"));
    EXPECT_FALSE(FolderExists(folder.File("Ignored")));

    // Without the value the installation ends before the installation steps.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Lanthorn Installer Test");
    LeftAsItWas untouched("Lanthorn Installer Test Registry",
                          std::string(ProgramsDir().CStr()) + "\\Lanthorn Installer Test Registry");
    run = RunReporting(Quoted(Installer("registry")) + " /a");
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("", run.reported);
    untouched.Check();
}

TEST_F(InstallerRunTest, ProtectedDirectoriesEndTheInstallation) {
    std::string programs = ProgramsDir().CStr();
    std::string windows = WindowsDir().CStr();
    std::string system = SystemDir().CStr();
    for (const std::string& directory : {std::string("C:\\"), programs, windows, system}) {
        SCOPED_TRACE(directory);
        LeftAsItWas untouched("Lanthorn Installer Test", directory);
        ReportingRun run = RunReporting(Quoted(Installer("plain")) + " /a /d:" + Quoted(directory));
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ("", run.reported);
        untouched.Check();
    }

    // The refusal is shown where error boxes are: automatic mode by the
    // settings' choice, and the directory page's rules outside it.
    struct Case {
        const char* installer;
        const char* product;
        std::string directory;
        std::string message;
    } cases[] = {
        {"silent", "Lanthorn Installer Test Silent", "C:\\", "Please choose a folder, not the root folder of a drive."},
        {"silent", "Lanthorn Installer Test Silent", windows,
         "Please choose a folder inside " + windows + " rather than that folder itself."},
        {"silent", "Lanthorn Installer Test Silent", programs + "\\",
         "Please choose a folder inside " + programs + " rather than that folder itself."},
        {"plain", "Lanthorn Installer Test", "C:\\", "Please choose a folder, not the root folder of a drive."},
        {"plain", "Lanthorn Installer Test", system,
         "Please choose a folder inside " + system + " rather than that folder itself."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installer) + " " + c.directory);
        LeftAsItWas untouched(c.product, c.directory);
        // The silent installer shows no page; the plain one refuses on its
        // directory page and shows the page again.
        bool page = std::string(c.installer) == "plain";
        DriverRun run = RunDriver(
            page ? DirectoryPageRefusalScript(Quoted(Installer(c.installer)), c.directory, c.message)
                 : ErrorBoxScript(Quoted(Installer(c.installer)) + " /d:" + Quoted(c.directory), "Error", c.message));
        EXPECT_EQ(0, run.exitCode) << run.output;
        untouched.Check();
    }
}

// The logs a refused run of `product` left in the temporary folder, read
// and removed.
std::vector<std::string> TakeRefusalLogs(const std::string& product) {
    std::string temp = WindowsPath(TempDirectory().CStr());
    std::vector<std::string> logs;
    for (const std::string& name : Entries(temp)) {
        if (name.compare(0, product.size() + 9, product + " Install ") != 0) continue;
        logs.push_back(ReadWholeFile(temp + "\\" + name));
        DeleteFileA((temp + "\\" + name).c_str());
    }
    return logs;
}

// Without the directory page a folder that is not a full path, or lies on
// a drive that does not exist, ends the run before anything is written:
// no folder (the current one stays as it was), no uninstall key, the
// reason in a log of the temporary folder and, where error boxes are
// shown, in its box; exit code 1, or 1603 with the standard codes.
TEST_F(InstallerRunTest, FolderWithoutThePageIsRefusedBeforeAnythingIsWritten) {
    char missingDrive = 0;
    for (char letter = 'Q'; letter <= 'Y' && !missingDrive; ++letter) {
        char root[] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) missingDrive = letter;
    }
    ASSERT_NE(0, missingDrive);
    const std::string missing = std::string(1, missingDrive) + ":\\Missing\\Product";
    struct Case {
        const char* installer;
        const char* product;
        std::string directory;
        long exitCode;
        std::string reason;
    } cases[] = {
        {"plain", "Lanthorn Installer Test", "RelDir\\Sub", 1, "This is not a valid folder name:\r\n\r\nRelDir\\Sub"},
        {"standard", "Lanthorn Installer Test Standard", "RelDir\\Sub", 1603,
         "This is not a valid folder name:\r\n\r\nRelDir\\Sub"},
        {"plain", "Lanthorn Installer Test", missing, 1,
         std::string("Drive ") + missingDrive + ": does not exist. Please choose another folder."},
        {"standard", "Lanthorn Installer Test Standard", missing, 1603,
         std::string("Drive ") + missingDrive + ": does not exist. Please choose another folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installer) + " " + c.directory);
        TakeRefusalLogs(c.product);
        LeftAsItWas untouched(c.product, folder.Path());
        ReportingRun run =
            RunReporting(Quoted(Installer(c.installer)) + " /a /d:" + c.directory, 120000, folder.Path().c_str());
        EXPECT_EQ(c.exitCode, run.exitCode) << run.reported;
        EXPECT_EQ("", run.reported) << "the installation steps never started";
        untouched.Check();
        std::vector<std::string> logs = TakeRefusalLogs(c.product);
        ASSERT_EQ(1u, logs.size());
        EXPECT_NE(std::string::npos, logs[0].find(c.reason + "\r\nNothing was installed.\r\n")) << logs[0];
    }

    // The box, where automatic mode shows error boxes.
    LeftAsItWas untouched("Lanthorn Installer Test Silent", folder.Path());
    DriverRun shown = RunDriver(ErrorBoxScript(Quoted(Installer("silent")) + " /d:" + Quoted(missing), "Error",
                                               std::string("Drive ") + missingDrive + ": does not exist."));
    EXPECT_EQ(0, shown.exitCode) << shown.output;
    untouched.Check();
    TakeRefusalLogs("Lanthorn Installer Test Silent");
}

TEST_F(InstallerRunTest, UnwritableDirectoryIsRefusedWithItsMessage) {
    if (!RunningUnderWine()) GTEST_SKIP() << "the unwritable folder of this test is Wine's view of /proc";
    if (!FolderExists("Z:\\proc")) GTEST_SKIP() << "Wine's Z: drive does not show /proc";
    // The entries of /proc come and go by themselves: the uninstall key only.
    LeftAsItWas untouched("Lanthorn Installer Test");
    DriverRun run = RunDriver(DirectoryPageRefusalScript(Quoted(Installer("plain")), "Z:\\proc",
                                                         "The installation cannot write to the folder Z:\\proc. "
                                                         "Please choose another folder."));
    EXPECT_EQ(0, run.exitCode) << run.output;
    untouched.Check();
}

TEST_F(InstallerRunTest, ExcludedSystemKeepsThePercentSignsOfTheName) {
    // Refused into the default folder and into one that /d: names, which
    // does not exist yet.
    std::string defaultFolder = std::string(ProgramsDir().CStr()) + "\\Percent %s %d Tool";
    std::string named = folder.File("New Folder") + "\\Product";
    LeftAsItWas untouched("Percent %s %d Tool", defaultFolder);
    DriverRun run = RunDriver(
        ErrorBoxScript(Quoted(Installer("excluded")), "Error", "Percent %s %d Tool cannot be installed on "));
    EXPECT_EQ(0, run.exitCode) << run.output;
    untouched.Check();

    // In automatic mode the refusal is silent.
    LeftAsItWas untouchedNamed("Percent %s %d Tool", named);
    run = RunDriver("timeout 120\nrun " + Quoted(Installer("excluded")) + " /a /d:" + Quoted(named) +
                    "\nexpect-no-window\nexpect-exit 1\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
    untouchedNamed.Check();
}

TEST_F(InstallerRunTest, MissingVolumeEndsTheInstallation) {
    // An installer whose archive continues in volume files, copied without
    // them (its own file is undamaged).
    std::string setup = folder.File("setup.exe");
    ASSERT_TRUE(CopyFileA((Fixtures() + "\\corrupt\\55-volume-damaged\\setup.exe").c_str(), setup.c_str(), FALSE));
    std::string target = folder.File("Target");

    // Automatic mode cannot ask for the volume: the end, without a box.
    ReportingRun run = RunReporting(Quoted(setup) + " /a /d:" + Quoted(target));
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("", run.reported);
    // The folder the run made for the installation goes again.
    EXPECT_FALSE(FolderExists(target));

    // Otherwise the volume is asked for; Cancel, confirmed, ends.
    std::string drive(1, setup[0]);
    DriverRun asked = RunDriver("timeout 120\nrun " + Quoted(setup) + " /d:" + Quoted(target) +
                                "\nnext-until \"Next Disk\"\nexpect-text \"Please insert disk 2 of the installation into "
                                "drive " + drive + ":.\"\nclick Cancel\nwait \"Damaged Setup\"\n"
                                "expect-text \"Do you really want to cancel the installation\"\nclick Yes\n"
                                "expect-exit 1\n");
    EXPECT_EQ(0, asked.exitCode) << asked.output;
    EXPECT_FALSE(FolderExists(target));
}

// ---------------------------------------------------------------------------
// DLLs planted beside the installer: a downloaded setup.exe shares its folder
// with whatever else was downloaded there. Each planted DLL leaves a marker
// "<name>.loaded" when any process loads it.

// Names that are not known DLLs, so that a search by bare name looks in the
// program's folder first, and that system DLLs or programs load by bare name.
const char* const kPlantedNames[] = {
    "uxtheme.dll",  "dwmapi.dll",    "cryptbase.dll", "userenv.dll",  "propsys.dll",  "apphelp.dll",
    "wininet.dll",  "rasapi32.dll",  "dbghelp.dll",   "winhttp.dll",  "riched20.dll", "msftedit.dll",
    "secur32.dll",  "netapi32.dll",  "wtsapi32.dll",  "profapi.dll",  "ntmarta.dll",  "cryptsp.dll",
    "sspicli.dll",  "mpr.dll",       "winmm.dll",     "comctl32.dll", "iphlpapi.dll", "dnsapi.dll",
    "winspool.drv", "oleacc.dll",    "cabinet.dll",   "wintrust.dll", "crypt32.dll",  "bcrypt.dll",
    "ncrypt.dll",   "msasn1.dll",    "windowscodecs.dll", "textshaping.dll", "srvcli.dll", "wkscli.dll",
    "cscapi.dll",   "linkinfo.dll",  "ntshrui.dll",   "devobj.dll",   "dhcpcsvc.dll", "edputil.dll",
    "gdiplus.dll",  "urlmon.dll",    "mlang.dll",     "shdocvw.dll"};

// Names left out of the installer runs: under Wine, with these names asked
// for native-first, Wine itself takes them from the program's folder whatever
// the program does.
struct LeftOutName {
    const char* name;
    bool beforeFirstLine;  // loaded for any program before its first line
    const char* reason;
};
const LeftOutName kLeftOutNames[] = {
    {"version.dll", true,
     "Wine's user32 imports version.dll (Windows' does not): Wine loads it for every program before the "
     "program's first line"},
    {"msimg32.dll", false,
     "Wine's uxtheme delay-loads msimg32.dll by bare name when it draws a themed control, and Wine resolves the "
     "delay-loads of its own DLLs without the default DLL directories the program set (Windows applies them)"},
};

// Wine's DLL overrides for the programs of these file names: these DLL names
// native-first, so that Wine searches for them as Windows does for a DLL
// that is not a known DLL, the program's folder first. Removed at the end.
class NativeFirstOverrides {
public:
    NativeFirstOverrides(const std::vector<std::string>& programs, const std::vector<std::string>& names)
        : programs_(programs) {
        for (const std::string& program : programs_) {
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, (kAppDefaults + program + "\\DllOverrides").c_str(), 0, nullptr,
                                0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
                continue;
            for (std::string name : names) {
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
                RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
            }
            RegCloseKey(key);
        }
    }
    ~NativeFirstOverrides() {
        for (const std::string& program : programs_)
            RegDeleteTreeA(HKEY_CURRENT_USER, (kAppDefaults + program).c_str());
    }

private:
    const std::string kAppDefaults = "Software\\Wine\\AppDefaults\\";
    std::vector<std::string> programs_;
};

class PlantedDllRunTest : public InstallerRunTest {
protected:
    void SetUp() override {
        InstallerRunTest::SetUp();
        downloads_ = folder.File("Downloads");
        ASSERT_TRUE(CreateDirectoryA(downloads_.c_str(), nullptr));
        std::string planted = WindowsPath(LANTHORN_PLANTED_DLL);
        for (const char* name : kPlantedNames) planted_.push_back(name);
        for (const LeftOutName& left : kLeftOutNames) leftOut_.push_back(left.name);
        for (const std::vector<std::string>* names : {&planted_, &leftOut_}) {
            for (const std::string& name : *names)
                ASSERT_TRUE(CopyFileA(planted.c_str(), (downloads_ + "\\" + name).c_str(), FALSE)) << name;
        }
        ASSERT_TRUE(CopyFileA(Installer("plain").c_str(), Setup().c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(WindowsPath(LANTHORN_DLL_PROBE).c_str(), Probe().c_str(), FALSE));
    }
    // Names of their own, so that no other test's program takes the
    // overrides.
    std::string Setup() const { return downloads_ + "\\" + kSetupName; }
    std::string Probe() const { return downloads_ + "\\" + kProbeName; }
    const std::string kSetupName = "planted-setup.exe";
    const std::string kProbeName = "planted-probe.exe";
    // The planted DLLs loaded since the last call, in the order of the lists.
    std::vector<std::string> LoadedPlants() {
        std::vector<std::string> loaded;
        for (const std::vector<std::string>* names : {&planted_, &leftOut_}) {
            for (const std::string& name : *names) {
                std::string marker = downloads_ + "\\" + name + ".loaded";
                if (FileExists(marker)) {
                    loaded.push_back(name);
                    DeleteFileA(marker.c_str());
                }
            }
        }
        return loaded;
    }
    std::string downloads_;
    std::vector<std::string> planted_;
    std::vector<std::string> leftOut_;
};

TEST_F(PlantedDllRunTest, InstallationAndUninstallationLoadNoPlantedDll) {
    for (const LeftOutName& left : kLeftOutNames)
        std::cout << "not planted: " << left.name << ": " << left.reason << "\n";

    if (RunningUnderWine()) {
        // The names left out because Wine loads them before any program's
        // first line are exactly those: a program that ends at once, with
        // every name asked for native-first.
        std::vector<std::string> all = planted_;
        all.insert(all.end(), leftOut_.begin(), leftOut_.end());
        NativeFirstOverrides overrides({kProbeName}, all);
        EXPECT_EQ(2, RunReporting(Quoted(Probe())).exitCode);
        std::vector<std::string> beforeFirstLine;
        for (const LeftOutName& left : kLeftOutNames) {
            if (left.beforeFirstLine) beforeFirstLine.push_back(left.name);
        }
        EXPECT_EQ(beforeFirstLine, LoadedPlants());
    }

    NativeFirstOverrides overrides({kSetupName, kProbeName}, planted_);
    // Control: here a load by bare name takes every planted DLL, so the runs
    // below would show any such load.
    std::string everyName;
    for (const std::string& name : planted_) everyName += " " + name;
    RunReporting(Quoted(Probe()) + " load" + everyName);
    std::vector<std::string> control = LoadedPlants();
    if (RunningUnderWine()) {
        ASSERT_EQ(planted_, control);
    } else if (control.empty()) {
        GTEST_SKIP() << "this loader does not take DLLs from the program's folder; nothing to test";
    }

    // A whole installation, with its progress dialog and the common
    // controls loaded for its bar.
    std::string target = folder.File("Installed");
    ReportingRun install = RunReporting(Quoted(Setup()) + " /a /d:" + Quoted(target));
    EXPECT_EQ(1, install.exitCode) << install.reported;
    EXPECT_TRUE(FileExists(target + "\\readme.txt"));
    EXPECT_EQ(std::vector<std::string>{}, LoadedPlants());
    bool commonControls = false;
    for (const std::string& dll : install.loadedDlls) {
        std::string lower = dll;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(tolower(c)); });
        if (lower.size() > 13 && lower.compare(lower.size() - 13, 13, "\\comctl32.dll") == 0) commonControls = true;
    }
    EXPECT_TRUE(commonControls) << "the run did not load the common controls: the progress dialog did not open";

    // The uninstall run of the product.
    ReportingRun uninstall = RunReporting(Quoted(Setup()) + " /a /u:\"Lanthorn Installer Test\"");
    EXPECT_EQ(0, uninstall.exitCode) << uninstall.reported;
    EXPECT_FALSE(FileExists(target + "\\readme.txt"));
    EXPECT_EQ(std::vector<std::string>{}, LoadedPlants());
}

// ---------------------------------------------------------------------------
// The uninstall run: installers of the test projects installed, then
// uninstalled by the uninstaller they registered.

const char kRoundTrip[] = "Lanthorn Installer Test Round Trip";
const char kRoundTripKey[] = "Software\\Lanthorn Installer Test Vendor\\Round Trip";

// Sub-keys of a key, sorted; empty when the key is missing.
std::vector<std::string> SubKeys(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof(name);
        if (RegEnumKeyExA(handle, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    RegCloseKey(handle);
    std::sort(names.begin(), names.end());
    return names;
}

void DeleteMachineValue(const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return;
    RegDeleteValueA(handle, name);
    RegCloseKey(handle);
}

// What an installation of the round trip may change and its uninstallation
// must put back: the entries below the test's scratch folder (where the
// product is installed), the Start-menu folders of both kinds and the
// registry keys that hold uninstall keys and product keys. Other tests of
// the shared Wine session write elsewhere, so these stay still meanwhile.
struct Residue {
    std::vector<std::string> scratch;
    std::vector<std::string> allUsersPrograms;
    std::vector<std::string> userPrograms;
    std::vector<std::string> uninstallKeys;
    std::vector<std::string> machineSoftware;
    std::vector<std::string> userSoftware;

    static Residue Take(const std::string& scratchFolder) {
        Residue r;
        r.scratch = Listing(scratchFolder);
        r.allUsersPrograms = Listing(SMProgramsAllDir().CStr());
        r.userPrograms = Listing(SMProgramsDir().CStr());
        r.uninstallKeys = SubKeys(HKEY_LOCAL_MACHINE, UninstallKeyPath);
        r.machineSoftware = SubKeys(HKEY_LOCAL_MACHINE, "Software");
        r.userSoftware = SubKeys(HKEY_CURRENT_USER, "Software");
        return r;
    }
};

void ExpectSameResidue(const Residue& before, const Residue& after) {
    EXPECT_EQ(before.scratch, after.scratch);
    EXPECT_EQ(before.allUsersPrograms, after.allUsersPrograms);
    EXPECT_EQ(before.userPrograms, after.userPrograms);
    EXPECT_EQ(before.uninstallKeys, after.uninstallKeys);
    EXPECT_EQ(before.machineSoftware, after.machineSoftware);
    EXPECT_EQ(before.userSoftware, after.userSoftware);
}

std::vector<std::string> Joined(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Installs the round trip into target in automatic mode and gives the
// product's key the values the product would write while it runs.
void InstallRoundTrip(const std::string& target) {
    ReportingRun run = RunReporting(Quoted(Installer("roundtrip")) + " /a /d:" + Quoted(target));
    ASSERT_EQ(1, run.exitCode) << run.reported;
    ASSERT_TRUE(FileExists(target + "\\docs\\more\\readme.txt"));
    ASSERT_TRUE(MachineKeyExists(UninstallKeyOf(kRoundTrip)));
    SetMachineValue(kRoundTripKey, "Window", "maximized");
    HKEY user = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kRoundTripKey, 0, nullptr, 0, KEY_WRITE, nullptr, &user, nullptr));
    RegCloseKey(user);
}

std::string RoundTripUninstaller(const std::string& target) {
    return Quoted(target + "\\Uninstall\\Uninstall.exe") + " /a /u:\"" + kRoundTrip + "\"";
}

// What a successful run leaves in the scratch folder once its self-removal
// has run: the files the two batches wrote, nothing of the product.
const std::vector<std::string> kLeftAfterRoundTrip = {"batch1.txt", "batch2.txt"};

// The self-removal's batch folders in the temporary folder ("lanthorn-" and
// 32 hex digits), sorted.
std::vector<std::string> SelfRemovalFolders() {
    char buffer[MAX_PATH + 2] = "";
    GetTempPathA(sizeof(buffer), buffer);
    std::vector<std::string> found;
    for (const std::string& name : Listing(buffer, "", false)) {
        if (name.size() == 9 + 32 + 1 && name.compare(0, 9, "lanthorn-") == 0 &&
            name.find_first_not_of("0123456789abcdef", 9) == name.size() - 1) {
            found.push_back(name);
        }
    }
    return found;
}

// The scratch folder's listing once the self-removal batch of a run has had
// its time: it is taken again (for at most 30 seconds, the batch's own
// bound) until it is `expected` and no batch folder is left in the
// temporary folder; then, or at the end of the wait, it is returned.
std::vector<std::string> ListingAfterSelfRemoval(const std::string& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names = Listing(folder);
        if (names == expected && SelfRemovalFolders().empty()) break;
        Sleep(100);
    }
    return names;
}

// With standard exit codes the code tells how the run ended: installed,
// refused (an error reported, shown or not), cancelled by the user; the
// installers without the setting end every run with 1 (the tests above),
// and the uninstaller keeps its own codes.
TEST_F(InstallerRunTest, StandardExitCodesTellHowTheRunEnded) {
    const std::string product = "Lanthorn Installer Test Standard";
    {
        LeftAsItWas untouched(product, "C:\\");
        ReportingRun refused = RunReporting(Quoted(Installer("standard")) + " /a /d:\"C:\\\"");
        EXPECT_EQ(1603, refused.exitCode) << refused.reported;
        untouched.Check();
    }
    {
        std::string target = folder.File("Standard Cancelled");
        LeftAsItWas untouched(product, target);
        DriverRun cancelled = RunDriver("timeout 120\nrun " + Quoted(Installer("standard")) + " /d:" +
                                        Quoted(target) + "\nwait Welcome\n" + kCancelConfirmed + "expect-exit 1602\n");
        EXPECT_EQ(0, cancelled.exitCode) << cancelled.output;
        untouched.Check();
    }
    std::string target = folder.File("Standard");
    ReportingRun installed = RunReporting(Quoted(Installer("standard")) + " /a /d:" + Quoted(target));
    EXPECT_EQ(0, installed.exitCode) << installed.reported;
    EXPECT_TRUE(FileExists(target + "\\readme.txt"));
    ReportingRun removed =
        RunReporting(Quoted(target + "\\Uninstall\\Uninstall.exe") + " /a /u:\"" + product + "\"");
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    ListingAfterSelfRemoval(folder.Path(), {});
}

// An uninstall key whose InstallLocation is no full path (as an earlier
// version registered for /d:RelDir) cannot be uninstalled; a new
// installation takes it for no installation, installs afresh and replaces
// the key with one its uninstaller accepts.
TEST_F(InstallerRunTest, KeyWithARelativeFolderIsReplacedByAFreshInstallation) {
    const std::string key = UninstallKeyOf("Lanthorn Installer Test");
    SetMachineValue(key, "InstallLocation", "RelDir\\Sub");
    SetMachineValue(key, "UninstallString", "\"RelDir\\Sub\\Uninstall\\Uninstall.exe\" /u:\"Lanthorn Installer Test\"");
    SetMachineValue(key, "DisplayVersion", "0.9");
    SetMachineValue(key, "LeftByTheDamagedRun", "1");
    std::string target = folder.File("Fresh");
    ReportingRun run = RunReporting(Quoted(Installer("plain")) + " /a /d:" + Quoted(target));
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ("no", Reported(run.reported, "Previous installation"));
    EXPECT_EQ("no", Reported(run.reported, "Reinstall"));
    EXPECT_EQ(target, Reported(run.reported, "Installation directory"));
    EXPECT_EQ(target, MachineValue(key, "InstallLocation"));
    EXPECT_EQ("<none>", MachineValue(key, "LeftByTheDamagedRun"));
    ReportingRun removed = RunReporting(Quoted(target + "\\Uninstall\\Uninstall.exe") + " /a /u:\"Lanthorn Installer Test\"");
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    EXPECT_FALSE(MachineKeyExists(key));
    ListingAfterSelfRemoval(folder.Path(), {});
}

// The run lock of a product, held by the test as another run would hold it.
class HeldRunLock {
public:
    explicit HeldRunLock(const char* product)
        : mutex_(CreateMutexA(nullptr, TRUE, RunLockName(product).CStr())) {}
    ~HeldRunLock() {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    HeldRunLock(const HeldRunLock&) = delete;
    HeldRunLock& operator=(const HeldRunLock&) = delete;

private:
    HANDLE mutex_;
};

// While another run of the product holds its lock, an installer says so
// and ends before anything is asked or written (1, or 1618 with the
// standard codes), and an uninstaller ends with 6 and removes nothing; once
// the lock is free both run.
TEST_F(InstallerRunTest, OneRunOfAProductAtATime) {
    const std::string message = "Another installation or removal of Lanthorn Installer Test Standard is running.";
    const std::string product = "Lanthorn Installer Test Standard";
    const std::string target = folder.File("Locked");
    {
        HeldRunLock held(product.c_str());
        TakeRefusalLogs(product);
        LeftAsItWas untouched(product, target);
        ReportingRun refused = RunReporting(Quoted(Installer("standard")) + " /a /d:" + Quoted(target));
        EXPECT_EQ(1618, refused.exitCode) << refused.reported;
        EXPECT_EQ("", refused.reported);
        untouched.Check();
        std::vector<std::string> logs = TakeRefusalLogs(product);
        ASSERT_EQ(1u, logs.size());
        EXPECT_NE(std::string::npos, logs[0].find(message)) << logs[0];
    }
    {
        HeldRunLock held("LANTHORN installer test");
        LeftAsItWas untouched("Lanthorn Installer Test", target);
        ReportingRun refused = RunReporting(Quoted(Installer("plain")) + " /a /d:" + Quoted(target));
        EXPECT_EQ(1, refused.exitCode) << refused.reported;
        EXPECT_EQ("", refused.reported);
        untouched.Check();
        TakeRefusalLogs("Lanthorn Installer Test");
    }

    ReportingRun installed = RunReporting(Quoted(Installer("standard")) + " /a /d:" + Quoted(target));
    ASSERT_EQ(0, installed.exitCode) << installed.reported;
    const std::string uninstall = Quoted(target + "\\Uninstall\\Uninstall.exe") + " /a /u:\"" + product + "\"";
    {
        HeldRunLock held(product.c_str());
        ReportingRun refused = RunReporting(uninstall);
        EXPECT_EQ(6, refused.exitCode) << refused.reported;
        EXPECT_EQ("in-progress", Reported(refused.reported, "Uninstall result"));
        EXPECT_NE(std::string::npos, Reported(refused.reported, "Uninstall message").find(message));
        EXPECT_TRUE(FileExists(target + "\\readme.txt"));
        EXPECT_TRUE(MachineKeyExists(UninstallKeyOf(product)));
    }
    ReportingRun removed = RunReporting(uninstall);
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    ListingAfterSelfRemoval(folder.Path(), {});
}

// The certificate table entry (data directory 4) of a PE file: offset and
// size, both 0 when the file carries no signature.
std::pair<uint32_t, uint32_t> CertificateEntry(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    auto at = [&bytes](size_t offset) {
        uint32_t value = 0;
        if (offset + 4 <= bytes.size()) memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    const size_t pe = at(0x3C);
    const uint16_t magic = static_cast<uint16_t>(at(pe + 24));
    const size_t directories = pe + 24 + (magic == 0x20B ? 112 : 96);
    return {at(directories + 4 * 8), at(directories + 4 * 8 + 4)};
}

// A signed installer still reads itself and installs; the uninstaller it
// writes is its program without the payload, signed with the certificate
// table the builder made for it (that it verifies is the test
// signed_uninstaller's, with osslsigncode), and it uninstalls.
TEST_F(InstallerRunTest, SignedInstallerInstallsAndWritesASignedUninstaller) {
    const std::string installer = Installer("signed");
    ASSERT_NE(0u, CertificateEntry(installer).second) << "the fixture is signed";
    std::string target = folder.File("Signed");
    ReportingRun installed = RunReporting(Quoted(installer) + " /a /d:" + Quoted(target));
    ASSERT_EQ(1, installed.exitCode) << installed.reported;
    const std::string uninstaller = target + "\\Uninstall\\Uninstall.exe";
    ASSERT_TRUE(FileExists(uninstaller));
    const std::pair<uint32_t, uint32_t> certificate = CertificateEntry(uninstaller);
    EXPECT_NE(0u, certificate.second);
    EXPECT_EQ(certificate.first + certificate.second, ReadWholeFile(uninstaller).size());
    ReportingRun removed =
        RunReporting(Quoted(uninstaller) + " /a /u:\"Lanthorn Installer Test Signed\"");
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    ListingAfterSelfRemoval(folder.Path(), {});
}

// The value of a text value in one view of HKEY_LOCAL_MACHINE (the 64-bit
// view, or the 32-bit one that Wow6432Node holds); "<none>" without it.
std::string ViewValue(REGSAM view, const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) {
        return "<none>";
    }
    char data[2048];
    DWORD size = sizeof(data) - 1;
    LONG result = RegQueryValueExA(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS) return "<none>";
    data[size] = 0;
    return data;
}

bool ViewKeyExists(REGSAM view, const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// An x64 installer writes the machine's native registry view: its
// uninstall key, its product key and a registry entry of the project lie
// in the 64-bit view and none of them in the 32-bit one (Wow6432Node); the
// uninstaller removes them from the same view.
TEST_F(InstallerRunTest, X64InstallerWritesTheNativeRegistryView) {
    const std::string product = "Lanthorn Installer Test Native View";
    const std::string productKey = "Software\\Lanthorn Installer Test Vendor\\Native View";
    const std::string target = folder.File("NativeView");
    ReportingRun installed = RunReporting(Quoted(Installer("nativeview")) + " /a /d:" + Quoted(target));
    ASSERT_EQ(1, installed.exitCode) << installed.reported;
    EXPECT_EQ(target, ViewValue(KEY_WOW64_64KEY, UninstallKeyOf(product), "InstallLocation"));
    EXPECT_EQ(target, ViewValue(KEY_WOW64_64KEY, productKey, "InstallDir"));
    EXPECT_FALSE(ViewKeyExists(KEY_WOW64_32KEY, UninstallKeyOf(product)));
    EXPECT_FALSE(ViewKeyExists(KEY_WOW64_32KEY, productKey));

    ReportingRun removed =
        RunReporting(Quoted(target + "\\Uninstall.exe") + " /a /u:\"" + product + "\"");
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    EXPECT_FALSE(ViewKeyExists(KEY_WOW64_64KEY, UninstallKeyOf(product)));
    EXPECT_FALSE(ViewKeyExists(KEY_WOW64_64KEY, productKey));
    ListingAfterSelfRemoval(folder.Path(), {});
}

// Install, then uninstall with /a: everything the installation made goes
// (files, nested folders, Install.LOG, the link and its nested Start-menu
// folder, the product's keys with their empty vendor key, the uninstall
// key), exit code 0. Both batches ran in the installation folder, the
// second one too (never in the drive's root). A second run finds no
// product: its message, a non-zero code, nothing changed.
TEST_F(InstallerRunTest, UninstallRemovesWhatTheInstallationMade) {
    const Residue before = Residue::Take(folder.Path());
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    std::string links = std::string(SMProgramsAllDir().CStr()) + "\\Lanthorn Round Trip\\Tools";
    ASSERT_TRUE(FolderExists(links));
    std::string data = ReadWholeFile(target + "\\Uninstall\\Uninstall.DAT");
    EXPECT_NE(std::string::npos, data.find("~" + target + "\\docs\\more\r\n")) << data;
    ASSERT_TRUE(FileExists(target + "\\Uninstall\\Install.LOG"));

    ReportingRun run = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(0, run.exitCode) << run.reported;
    EXPECT_EQ("removed", Reported(run.reported, "Uninstall result")) << run.reported;

    // The uninstaller, its folder and the installation folder go after the
    // run, and the batch that removed them with its folder.
    EXPECT_EQ(Joined(before.scratch, kLeftAfterRoundTrip),
              ListingAfterSelfRemoval(folder.Path(), Joined(before.scratch, kLeftAfterRoundTrip)));
    EXPECT_EQ(std::vector<std::string>{}, SelfRemovalFolders());
    Residue after = Residue::Take(folder.Path());
    EXPECT_EQ(Joined(before.scratch, kLeftAfterRoundTrip), after.scratch);
    EXPECT_EQ(target + "\r\n", ReadWholeFile(folder.File("batch1.txt")));
    EXPECT_EQ(target + "\r\n", ReadWholeFile(folder.File("batch2.txt")));
    EXPECT_FALSE(FileExists("C:\\SETUPBAT.BAT"));
    after.scratch = before.scratch;
    ExpectSameResidue(before, after);

    ReportingRun again = RunReporting(Quoted(Installer("plain")) + " /a /u:\"" + kRoundTrip + "\"");
    EXPECT_EQ(2, again.exitCode) << again.reported;
    EXPECT_EQ("not-installed", Reported(again.reported, "Uninstall result"));
    EXPECT_EQ(std::string("No product named '") + kRoundTrip + "' is installed.",
              Reported(again.reported, "Uninstall message"));
    EXPECT_EQ(Joined(before.scratch, kLeftAfterRoundTrip), Listing(folder.Path()));
}

// The files of the temporary folder whose names begin with prefix.
std::vector<std::string> TempFilesNamed(const std::string& prefix) {
    char buffer[MAX_PATH + 2] = "";
    GetTempPathA(sizeof(buffer), buffer);
    std::vector<std::string> found;
    for (const std::string& name : Listing(buffer, "", false)) {
        if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(std::string(buffer) + name);
    }
    return found;
}

// /log:"path" writes the run's log there: the installation's section even
// when nothing failed and the settings ask for no Install.LOG (a relative
// path is taken in the caller's folder), the uninstall run's removals and
// outcome. A path that cannot be written costs nothing but the place: the
// log lands in the temporary folder with the reason, and the run ends as
// it would without the option.
TEST_F(InstallerRunTest, LogOptionWritesTheLogOfBothRuns) {
    const std::string product = "Lanthorn Installer Test";
    const std::string target = folder.File("Logged");
    ReportingRun installed = RunReporting(Quoted(Installer("plain")) + " /a /log:\"install.log\" /d:" +
                                          Quoted(target), 120000, folder.Path().c_str());
    ASSERT_EQ(1, installed.exitCode) << installed.reported;
    EXPECT_FALSE(FileExists(target + "\\Uninstall\\Install.LOG"));
    std::string log = ReadWholeFile(folder.File("install.log"));
    EXPECT_NE(std::string::npos, log.find("\r\nInstallation log for: " + product + "\r\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Install location: " + target + "\r\n")) << log;

    const std::string logged = folder.File("uninstall.log");
    ReportingRun removed = RunReporting(Quoted(target + "\\Uninstall\\Uninstall.exe") + " /a /u:\"" + product +
                                        "\" /log:" + Quoted(logged));
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    log = ReadWholeFile(logged);
    EXPECT_EQ(0u, log.find("Uninstall log for: " + product + "\r\n")) << log;
    for (const std::string& line : {"Removed: " + target + "\\readme.txt\r\n", "Removed: " + target + "\\data.txt\r\n",
                                    "Removed: HKEY_LOCAL_MACHINE\\" + UninstallKeyOf(product) + "\r\n",
                                    std::string("Uninstall result: removed\r\n")}) {
        EXPECT_NE(std::string::npos, log.find(line)) << line << " in\n" << log;
    }

    // Again, the product gone, to a folder that does not exist.
    for (const std::string& left : TempFilesNamed(product + " Install ")) DeleteFileA(left.c_str());
    const std::string nowhere = folder.File("missing\\uninstall.log");
    ReportingRun again =
        RunReporting(Quoted(Installer("plain")) + " /a /u:\"" + product + "\" /log:" + Quoted(nowhere));
    EXPECT_EQ(2, again.exitCode) << again.reported;
    EXPECT_FALSE(FileExists(nowhere));
    std::vector<std::string> moved = TempFilesNamed(product + " Install ");
    ASSERT_EQ(1u, moved.size());
    log = ReadWholeFile(moved[0]);
    DeleteFileA(moved[0].c_str());
    EXPECT_EQ(0u, log.find("The log could not be written to " + nowhere + ": ")) << log;
    EXPECT_NE(std::string::npos, log.find("Uninstall result: not-installed\r\nNo product named '" + product +
                                          "' is installed.\r\n"))
        << log;
}

// The /r program starts through the desktop's shell, its file split from its
// arguments, so that it never inherits the installer's rights.
TEST_F(InstallerRunTest, ProgramAfterTheInstallationStartsThroughTheDesktopShell) {
    const std::string target = folder.File("Started");
    const std::string marker = folder.File("after.txt");
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, sizeof(system)), 0u);
    const std::string cmd = std::string(system) + "\\cmd.exe";
    ReportingRun run = RunReporting(Quoted(Installer("plain")) + " /a /d:" + Quoted(target) + " /r:\"" + cmd +
                                    " /c echo started> `" + marker + "`\"");
    ASSERT_EQ(1, run.exitCode) << run.reported;
    EXPECT_EQ(cmd, Reported(run.reported, "Started as the user")) << run.reported;
    EXPECT_EQ("<none>", Reported(run.reported, "Started by the installer"));
    std::string text;
    for (int i = 0; i < 200 && text.empty(); ++i) {
        Sleep(100);
        text = ReadWholeFile(marker);
    }
    EXPECT_EQ("started\r\n", text);
    for (int i = 0; i < 50 && FileExists(marker) && !DeleteFileA(marker.c_str()); ++i) Sleep(100);
}

// The text value of a key below root; "<none>" without it.
std::string ValueOf(HKEY root, const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<none>";
    char data[2048];
    DWORD size = sizeof(data) - 1;
    LONG result = RegQueryValueExA(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS) return "<none>";
    data[size] = 0;
    return data;
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// What a per-user installation may touch: the user's keys and folders.
struct UserResidue {
    std::vector<std::string> uninstallKeys, machineUninstallKeys, software, classes, machineClasses;
    std::vector<std::string> programs, startMenu, desktop;
    static UserResidue Take() {
        UserResidue r;
        r.uninstallKeys = SubKeys(HKEY_CURRENT_USER, UninstallKeyPath);
        r.machineUninstallKeys = SubKeys(HKEY_LOCAL_MACHINE, UninstallKeyPath);
        r.software = SubKeys(HKEY_CURRENT_USER, "Software");
        r.classes = SubKeys(HKEY_CURRENT_USER, "Software\\Classes");
        r.machineClasses = SubKeys(HKEY_LOCAL_MACHINE, "Software\\Classes");
        r.programs = Listing(UserProgramsDir().CStr());
        r.startMenu = Listing(SMProgramsDir().CStr());
        r.desktop = Listing(DesktopDir().CStr(), "", false);
        return r;
    }
};

// A per-user installation: its folder below %LOCALAPPDATA%\Programs, its
// keys below HKCU and nothing below HKLM; the uninstaller, looking below
// HKCU first, removes the user's installation even when HKLM holds a key of
// the same name (which it leaves alone), and leaves the user's keys and
// folders as they were.
TEST_F(InstallerRunTest, PerUserInstallationAndItsRemovalStayWithTheUser) {
    const std::string product = "Lanthorn Installer Test Per User";
    const std::string key = UninstallKeyOf(product);
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    // Windows gives every user this key; a fresh Wine prefix has none yet.
    HKEY classes = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes", 0, nullptr, 0, KEY_READ, nullptr,
                                             &classes, nullptr));
    RegCloseKey(classes);
    const UserResidue before = UserResidue::Take();
    ASSERT_FALSE(UserProgramsDir().IsEmpty());
    const std::string target = std::string(UserProgramsDir().CStr()) + "\\" + product;

    ReportingRun installed = RunReporting(Quoted(Installer("peruser")) + " /a");
    ASSERT_EQ(1, installed.exitCode) << installed.reported;
    EXPECT_EQ(target, Reported(installed.reported, "Installation directory"));
    EXPECT_TRUE(FileExists(target + "\\readme.txt"));
    EXPECT_EQ(target, ValueOf(HKEY_CURRENT_USER, key, "InstallLocation"));
    EXPECT_FALSE(MachineKeyExists(key));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Lanthorn Installer Test Vendor\\Per User"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Lanthorn Installer Test Vendor\\Per User"));
    EXPECT_EQ("LanthornTest.PerUserDoc", ValueOf(HKEY_CURRENT_USER, "Software\\Classes\\.lanthornperuser", ""));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\.lanthornperuser"));
    EXPECT_TRUE(FileExists(std::string(SMProgramsDir().CStr()) + "\\Lanthorn Per User\\Per User Readme.lnk"));
    // The uninstaller is the same program: it runs with the user's rights.
    EXPECT_NE(std::string::npos,
              ReadWholeFile(target + "\\Uninstall\\Uninstall.exe").find("<requestedExecutionLevel level=\"asInvoker\""));

    // Another installation of that name for the whole machine, which the
    // user's uninstaller must not touch.
    SetMachineValue(key, "InstallLocation", folder.File("Machine's"));
    ReportingRun removed =
        RunReporting(Quoted(target + "\\Uninstall\\Uninstall.exe") + " /a /u:\"" + product + "\"");
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    EXPECT_EQ(folder.File("Machine's"), MachineValue(key, "InstallLocation"));
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    for (int i = 0; i < 300 && FolderExists(target); ++i) Sleep(100);
    EXPECT_FALSE(FolderExists(target));
    const UserResidue after = UserResidue::Take();
    EXPECT_EQ(before.uninstallKeys, after.uninstallKeys);
    EXPECT_EQ(before.machineUninstallKeys, after.machineUninstallKeys);
    EXPECT_EQ(before.software, after.software);
    EXPECT_EQ(before.classes, after.classes);
    EXPECT_EQ(before.machineClasses, after.machineClasses);
    EXPECT_EQ(before.programs, after.programs);
    EXPECT_EQ(before.startMenu, after.startMenu);
    EXPECT_EQ(before.desktop, after.desktop);
}

// A file the user added to a product folder keeps that folder and the
// folders above it; everything else goes, and the run counts as complete.
TEST_F(InstallerRunTest, UninstallKeepsTheFoldersOfAFileTheUserAdded) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    std::ofstream(target + "\\docs\\more\\mine.txt") << "the user's";

    ReportingRun run = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(0, run.exitCode) << run.reported;
    // The self-removal takes the uninstaller and its folder; the
    // installation folder still holds the user's file and stays.
    const std::vector<std::string> left =
        Joined(kLeftAfterRoundTrip,
               {"Target\\", "Target\\docs\\", "Target\\docs\\more\\", "Target\\docs\\more\\mine.txt"});
    EXPECT_EQ(left, ListingAfterSelfRemoval(folder.Path(), left));
    EXPECT_EQ("the user's", ReadWholeFile(target + "\\docs\\more\\mine.txt"));
    EXPECT_FALSE(MachineKeyExists(UninstallKeyOf(kRoundTrip)));
}

// A product file that another program holds open cannot be deleted: the run
// removes the rest, ends with a non-zero code and keeps the uninstall key
// with an Uninstall.DAT that lists that file and its folder alone. Once the
// file is free, a second run removes both and the key.
TEST_F(InstallerRunTest, UninstallWithAFileInUseKeepsTheKeyForASecondRun) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    std::string held = target + "\\docs\\data.txt";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);

    ReportingRun run = RunReporting(RoundTripUninstaller(target));
    CloseHandle(file);
    EXPECT_EQ(5, run.exitCode) << run.reported;
    EXPECT_EQ("incomplete", Reported(run.reported, "Uninstall result"));
    EXPECT_NE(std::string::npos, Reported(run.reported, "Uninstall message").find("Failed to delete the file " + held))
        << run.reported;
    EXPECT_TRUE(MachineKeyExists(UninstallKeyOf(kRoundTrip)));
    std::string data = ReadWholeFile(target + "\\Uninstall\\Uninstall.DAT");
    // The file that stays, and the folder that holds it.
    EXPECT_EQ(0u, data.find(held + "\r\n~" + target + "\\docs\r\n\r\n\r\n[Strings]\r\n")) << data;
    EXPECT_FALSE(FileExists(target + "\\readme.txt"));
    EXPECT_FALSE(FolderExists(target + "\\docs\\more"));
    // The second batch runs only once everything is gone.
    EXPECT_TRUE(FileExists(folder.File("batch1.txt")));
    EXPECT_FALSE(FileExists(folder.File("batch2.txt")));

    ReportingRun second = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(0, second.exitCode) << second.reported;
    EXPECT_FALSE(FileExists(held));
    EXPECT_FALSE(MachineKeyExists(UninstallKeyOf(kRoundTrip)));
    EXPECT_EQ(kLeftAfterRoundTrip, ListingAfterSelfRemoval(folder.Path(), kLeftAfterRoundTrip));
}

// What the run reads back is refused where it could reach beyond the
// product: a damaged or missing Uninstall.DAT and an uninstall key without
// a usable InstallLocation end the run with their message and exit code 4
// before anything is removed.
TEST_F(InstallerRunTest, UninstallWithDamagedInformationRemovesNothing) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    const std::string key = UninstallKeyOf(kRoundTrip);
    const std::string dataPath = target + "\\Uninstall\\Uninstall.DAT";
    const std::string data = ReadWholeFile(dataPath);
    const std::string location = MachineValue(key, "InstallLocation");
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string message;
    } cases[] = {
        {"missing Uninstall.DAT", [&] { DeleteFileA(dataPath.c_str()); },
         "could not be loaded. |  | Filepath: " + dataPath + " | Code 3: "},
        {"Uninstall.DAT without its texts",
         [&] { std::ofstream(dataPath.c_str(), std::ios::binary | std::ios::trunc) << target << "\\readme.txt\r\n"; },
         "could not be loaded. |  | Filepath: " + dataPath + " | Code 14: "},
        {"empty Uninstall.DAT", [&] { std::ofstream(dataPath.c_str(), std::ios::binary | std::ios::trunc); },
         "could not be loaded."},
        {"binary Uninstall.DAT",
         [&] {
             std::ofstream(dataPath.c_str(), std::ios::binary | std::ios::trunc)
                 << std::string("\x90\0\0\0\r\n[Strings]\r\n~53\r\nYes?\r\n", 28);
         },
         "Code 14: "},
        {"no InstallLocation", [&] { DeleteMachineValue(key, "InstallLocation"); }, "is corrupt."},
        {"InstallLocation a drive root", [&] { SetMachineValue(key, "InstallLocation", "C:\\"); }, "is corrupt."},
        {"InstallLocation relative", [&] { SetMachineValue(key, "InstallLocation", "Target"); }, "is corrupt."},
        {"uninstall folder above it", [&] { SetMachineValue(key, "UninstallSubdir", "..\\.."); }, "is corrupt."},
    };
    const std::vector<std::string> installed = Listing(folder.Path());
    const std::vector<std::string> programs = Listing(SMProgramsAllDir().CStr());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        std::vector<std::string> damaged = Listing(folder.Path());
        ReportingRun run = RunReporting(RoundTripUninstaller(target));
        EXPECT_EQ(4, run.exitCode) << run.reported;
        EXPECT_EQ("damaged", Reported(run.reported, "Uninstall result"));
        EXPECT_NE(std::string::npos, Reported(run.reported, "Uninstall message").find(c.message)) << run.reported;
        EXPECT_EQ(damaged, Listing(folder.Path()));
        EXPECT_EQ(programs, Listing(SMProgramsAllDir().CStr()));
        EXPECT_TRUE(MachineKeyExists(key));
        EXPECT_TRUE(MachineKeyExists(kRoundTripKey));
        // Put back for the next case.
        std::ofstream(dataPath.c_str(), std::ios::binary | std::ios::trunc) << data;
        SetMachineValue(key, "InstallLocation", location);
        SetMachineValue(key, "UninstallSubdir", "Uninstall");
        ASSERT_EQ(installed, Listing(folder.Path()));
    }
}

// Records that would reach beyond the product are refused, reported and
// not kept: a guarded folder, a file path that climbs out, a classes-root
// key no association lists, a system key as the product's key, a
// Start-menu folder that climbs out of Programs. A folder record outside
// the installation folder removes that folder alone, never its parent. The
// first run ends non-zero; the refused records are gone from what it
// keeps, so a second run completes.
TEST_F(InstallerRunTest, UninstallRefusesRecordsThatReachBeyondTheProduct) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    const std::string key = UninstallKeyOf(kRoundTrip);
    const std::string outside = folder.File("Outside");
    ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((outside + "\\Empty").c_str(), nullptr));
    const std::string bystander = folder.File("bystander.txt");
    std::ofstream(bystander) << "not the product's";
    const std::string windows = WindowsDirectory().CStr();

    const std::string dataPath = target + "\\Uninstall\\Uninstall.DAT";
    std::string data = ReadWholeFile(dataPath);
    std::string refused = "~" + windows + "\r\n~C:\\\r\n" + target + "\\..\\bystander.txt\r\n!txtfile\r\n~" + outside +
                          "\\Empty\r\n";
    // A classes-root key the associations list is removed; an association
    // that names no extension is refused and lists no key. The association
    // is undone and the firewall exception withdrawn (the firewall holds
    // none for that program, which counts as withdrawn): the rewritten file
    // keeps neither section.
    const std::string sections =
        "\r\n\r\n[Associations]\r\n.lanthorntest~!~LanthornTest.Doc~!~open\r\ntxt~!~txtfile~!~open\r\n"
        "\r\n\r\n[Firewall]\r\n"
        "%InstallDir%\\notes.cmd;Notes;1;0\r\n";
    std::ofstream(dataPath.c_str(), std::ios::binary | std::ios::trunc)
        << refused << "!LanthornTest.Doc\r\n" << data << sections;
    auto classKeyExists = [](const char* name) {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
        RegCloseKey(opened);
        return true;
    };
    const bool hadTextFileVerb = classKeyExists("txtfile\\shell\\open");
    HKEY classKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "LanthornTest.Doc\\shell", 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &classKey, nullptr));
    RegCloseKey(classKey);
    SetMachineValue(key, "ProductRegistry", "Microsoft");
    SetMachineValue(key, "ProductStartMenu", "..\\..\\Startup");

    ReportingRun run = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(5, run.exitCode) << run.reported;
    std::string message = Reported(run.reported, "Uninstall message");
    for (const std::string& item : {windows, std::string("C:\\"), target + "\\..\\bystander.txt",
                                    std::string("txtfile"), std::string("txt~!~txtfile~!~open"),
                                    std::string("Software\\Microsoft")}) {
        EXPECT_NE(std::string::npos, message.find("\"" + item + "\" is not one this uninstaller may remove")) << item
                                                                                                             << message;
    }
    EXPECT_NE(std::string::npos,
              message.find("Start-menu folder not removed (not a folder below Programs): ..\\..\\Startup"))
        << message;
    EXPECT_TRUE(FolderExists(windows));
    EXPECT_EQ("not the product's", ReadWholeFile(bystander));
    EXPECT_FALSE(FolderExists(outside + "\\Empty"));
    EXPECT_TRUE(FolderExists(outside));
    EXPECT_TRUE(MachineKeyExists("Software\\Microsoft"));
    // The product's own key stays: the value naming it was refused.
    EXPECT_TRUE(MachineKeyExists(kRoundTripKey));
    EXPECT_FALSE(FileExists(target + "\\readme.txt"));
    EXPECT_TRUE(MachineKeyExists(key));
    HKEY classes = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, "LanthornTest.Doc", 0, KEY_READ, &classes));
    if (classes) RegCloseKey(classes);
    EXPECT_EQ(hadTextFileVerb, classKeyExists("txtfile\\shell\\open"));
    std::string kept = ReadWholeFile(dataPath);
    EXPECT_EQ(std::string::npos, kept.find("[Associations]")) << kept;
    EXPECT_EQ(std::string::npos, kept.find("[Firewall]")) << kept;

    ReportingRun second = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(0, second.exitCode) << second.reported;
    EXPECT_FALSE(MachineKeyExists(key));
    RemoveDirectoryA(outside.c_str());
    DeleteFileA(bystander.c_str());
}

// A folder below the installation folder that has been replaced by a link
// (a junction, or a symbolic link) leads somewhere else: the records that
// pass through it are refused, and what the link points at stays.
TEST_F(InstallerRunTest, UninstallNeverReachesThroughALinkBelowTheInstallationFolder) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    const std::string outside = folder.File("Outside");
    ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
    std::ofstream(outside + "\\readme.txt") << "not the product's";
    const std::string more = target + "\\docs\\more";
    ASSERT_TRUE(DeleteFileA((more + "\\readme.txt").c_str()));
    ASSERT_TRUE(RemoveDirectoryA(more.c_str()));
    std::string why;
    if (!MakeDirectoryLink(String(more.c_str()), String(outside.c_str()), why)) GTEST_SKIP() << why;

    ReportingRun run = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(5, run.exitCode) << run.reported;
    std::string message = Reported(run.reported, "Uninstall message");
    EXPECT_NE(std::string::npos, message.find("the file \"" + more + "\\readme.txt\" is not one")) << message;
    EXPECT_EQ("not the product's", ReadWholeFile(outside + "\\readme.txt"));
    EXPECT_FALSE(FileExists(target + "\\readme.txt"));
    RemoveDirectoryA(more.c_str());
}

// The product's fonts (ProductFonts) lose their registration and their
// file in the fonts folder; a pair that names a path instead of a file in
// that folder is refused, and the value is consumed, so a second run
// completes.
TEST_F(InstallerRunTest, UninstallRemovesTheProductFontsAndRefusesPaths) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    const std::string fontFile = std::string(FontDir().CStr()) + "\\lanthorn-test-font.ttf";
    const std::string fontsKey = FontsKeyPath().CStr();
    std::ofstream(fontFile, std::ios::binary) << "not a real font";
    SetMachineValue(fontsKey, "Lanthorn Test Font (TrueType)", "lanthorn-test-font.ttf");
    const std::string windowsFile = std::string(WindowsDirectory().CStr()) + "\\lanthorn-test-keep.ini";
    std::ofstream(windowsFile) << "kept";
    SetMachineValue(UninstallKeyOf(kRoundTrip), "ProductFonts",
                    "\"Lanthorn Test Font (TrueType)\" \"lanthorn-test-font.ttf\" \"Escaping\" "
                    "\"..\\lanthorn-test-keep.ini\" ");

    ReportingRun run = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(5, run.exitCode) << run.reported;
    EXPECT_NE(std::string::npos, Reported(run.reported, "Uninstall message")
                                     .find("the font \"Escaping (..\\lanthorn-test-keep.ini)\" is not one"))
        << run.reported;
    EXPECT_FALSE(FileExists(fontFile));
    EXPECT_EQ("<none>", MachineValue(fontsKey, "Lanthorn Test Font (TrueType)"));
    EXPECT_EQ("kept", ReadWholeFile(windowsFile));
    DeleteFileA(windowsFile.c_str());

    ReportingRun second = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(0, second.exitCode) << second.reported;
}

// The shared files the uninstall key lists: a count that reaches zero takes
// its file, a higher one is lowered and keeps it, and an entry that is not
// a full file path is refused and never acted on; the value is consumed.
TEST_F(InstallerRunTest, UninstallReleasesTheSharedFilesOfItsKey) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    const std::string sharedDlls = SharedDllsKeyPath;
    const std::string unused = target + "\\unused.dll", used = target + "\\used.dll";
    const std::string relative = "lanthorn-test-relative.dll";
    std::ofstream(unused) << "unused";
    std::ofstream(used) << "used";
    SetMachineValue(sharedDlls, unused.c_str(), "1");
    SetMachineValue(sharedDlls, used.c_str(), "2");
    SetMachineValue(sharedDlls, relative.c_str(), "1");
    SetMachineValue(UninstallKeyOf(kRoundTrip), "SharedFiles",
                    "\"" + unused + "\";\"" + relative + "\";\"" + used + "\"");

    ReportingRun run = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(5, run.exitCode) << run.reported;
    EXPECT_NE(std::string::npos,
              Reported(run.reported, "Uninstall message").find("the shared file \"" + relative + "\" is not one"))
        << run.reported;
    EXPECT_FALSE(FileExists(unused));
    EXPECT_EQ("<none>", MachineValue(sharedDlls, unused.c_str()));
    EXPECT_EQ("used", ReadWholeFile(used));
    EXPECT_EQ("\x01", MachineValue(sharedDlls, used.c_str()));
    EXPECT_EQ("1", MachineValue(sharedDlls, relative.c_str()));
    EXPECT_EQ("<none>", MachineValue(UninstallKeyOf(kRoundTrip), "SharedFiles"));

    DeleteFileA(used.c_str());
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, used.c_str());
        RegDeleteValueA(key, relative.c_str());
        RegCloseKey(key);
    }
    ReportingRun second = RunReporting(RoundTripUninstaller(target));
    EXPECT_EQ(0, second.exitCode) << second.reported;
}

// With RemoveWholeInstallFolder the installation folder goes with
// everything in it, a user's file included. The running uninstaller inside
// it stays for its self-removal and does not make the run incomplete (the
// self-removal then takes it and the folders); a run from elsewhere removes
// the folder entirely.
TEST_F(InstallerRunTest, UninstallRemovesTheWholeInstallationFolderWhenAsked) {
    const uint64 wholeFolder = 1ull << 10;  // RemoveWholeInstallFolder
    struct Case {
        const char* name;
        bool fromInstalledUninstaller;
        std::vector<std::string> left;
    } cases[] = {
        {"installed uninstaller", true, kLeftAfterRoundTrip},
        {"a copy elsewhere", false, kLeftAfterRoundTrip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = folder.File("Target");
        InstallRoundTrip(target);
        std::ofstream(target + "\\docs\\mine.txt") << "the user's";
        std::string key = UninstallKeyOf(kRoundTrip);
        uint64 flags = std::stoull(MachineValue(key, "ProductFlags"));
        SetMachineValue(key, "ProductFlags", std::to_string(flags | wholeFolder));

        std::string command = c.fromInstalledUninstaller
                                  ? RoundTripUninstaller(target)
                                  : Quoted(Installer("plain")) + " /a /u:\"" + kRoundTrip + "\"";
        ReportingRun run = RunReporting(command);
        EXPECT_EQ(0, run.exitCode) << run.reported;
        EXPECT_EQ(c.left, ListingAfterSelfRemoval(folder.Path(), c.left));
        EXPECT_FALSE(MachineKeyExists(key));
        RemoveTestInstallations();
        RemoveFolderTree(target);
        DeleteFileA(folder.File("batch1.txt").c_str());
        DeleteFileA(folder.File("batch2.txt").c_str());
    }
}

// With RemoveWholeInstallFolder (the wholefolder project) the uninstaller
// takes the installation folder as a whole only when the installation made
// it (InstallFolderMade in the uninstall key, kept by a reinstallation).
// Into a folder that was there before, with files of the user's (/d:Data
// holding notes.txt and Keep\mine.txt), it lists the product's files and
// removes them alone: the user's files and their folder stay.
TEST_F(InstallerRunTest, WholeFolderGoesOnlyWhenTheInstallationMadeIt) {
    const std::string product = "Lanthorn Installer Test Whole Folder";
    const std::string key = UninstallKeyOf(product);
    const std::string uninstall = " /a /u:\"" + product + "\"";

    const std::string data = folder.File("Data");
    ASSERT_TRUE(CreateDirectoryA(data.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((data + "\\Keep").c_str(), nullptr));
    std::ofstream(data + "\\notes.txt") << "the user's notes";
    std::ofstream(data + "\\Keep\\mine.txt") << "the user's";
    ReportingRun installed = RunReporting(Quoted(Installer("wholefolder")) + " /a /d:" + Quoted(data));
    ASSERT_EQ(1, installed.exitCode) << installed.reported;
    EXPECT_EQ("<none>", MachineValue(key, "InstallFolderMade"));
    std::string records = ReadWholeFile(data + "\\Uninstall\\Uninstall.DAT");
    EXPECT_NE(std::string::npos, records.find(data + "\\readme.txt\r\n")) << records;
    EXPECT_NE(std::string::npos, records.find(data + "\\docs\\data.txt\r\n")) << records;
    ReportingRun removed = RunReporting(Quoted(data + "\\Uninstall\\Uninstall.exe") + uninstall);
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    const std::vector<std::string> users = {"Keep\\", "Keep\\mine.txt", "notes.txt"};
    EXPECT_EQ(users, ListingAfterSelfRemoval(data, users));
    EXPECT_EQ("the user's notes", ReadWholeFile(data + "\\notes.txt"));
    EXPECT_EQ("the user's", ReadWholeFile(data + "\\Keep\\mine.txt"));
    EXPECT_FALSE(MachineKeyExists(key));

    // A folder the installation made, installed over once more: it goes
    // with everything in it, a file the user added included.
    const std::string made = folder.File("Made");
    for (int run = 0; run < 2; ++run) {
        installed = RunReporting(Quoted(Installer("wholefolder")) + " /a /d:" + Quoted(made));
        ASSERT_EQ(1, installed.exitCode) << installed.reported;
        EXPECT_EQ("\x01", MachineValue(key, "InstallFolderMade")) << "run " << run;
    }
    std::ofstream(made + "\\docs\\mine.txt") << "the user's";
    removed = RunReporting(Quoted(made + "\\Uninstall\\Uninstall.exe") + uninstall);
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    const std::vector<std::string> left = {"Data\\", "Data\\Keep\\", "Data\\Keep\\mine.txt", "Data\\notes.txt"};
    EXPECT_EQ(left, ListingAfterSelfRemoval(folder.Path(), left));
    EXPECT_FALSE(MachineKeyExists(key));
}

// A file held open in a folder the installation made: the whole folder
// cannot go, so the run ends incomplete with the uninstall key and its
// Uninstall.DAT in place (the product's own files are gone). Once the file
// is free, a second run removes the rest.
TEST_F(InstallerRunTest, WholeFolderWithAFileInUseKeepsTheKeyWithItsDataForASecondRun) {
    const std::string product = "Lanthorn Installer Test Whole Folder";
    const std::string made = folder.File("Made");
    ReportingRun installed = RunReporting(Quoted(Installer("wholefolder")) + " /a /d:" + Quoted(made));
    ASSERT_EQ(1, installed.exitCode) << installed.reported;
    const std::string held = made + "\\docs\\mine.txt";
    std::ofstream(held) << "the user's";
    const std::string uninstaller = Quoted(made + "\\Uninstall\\Uninstall.exe") + " /a /u:\"" + product + "\"";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    ReportingRun run = RunReporting(uninstaller);
    CloseHandle(file);
    EXPECT_EQ(5, run.exitCode) << run.reported;
    EXPECT_NE(std::string::npos, Reported(run.reported, "Uninstall message").find(made)) << run.reported;
    EXPECT_TRUE(MachineKeyExists(UninstallKeyOf(product)));
    EXPECT_TRUE(FileExists(made + "\\Uninstall\\Uninstall.DAT"));
    EXPECT_FALSE(FileExists(made + "\\readme.txt"));
    EXPECT_FALSE(FileExists(made + "\\docs\\data.txt"));
    EXPECT_TRUE(FileExists(held));

    ReportingRun second = RunReporting(uninstaller);
    EXPECT_EQ(0, second.exitCode) << second.reported;
    EXPECT_FALSE(MachineKeyExists(UninstallKeyOf(product)));
    EXPECT_EQ(std::vector<std::string>{}, ListingAfterSelfRemoval(folder.Path(), {}));
}

// The uninstaller renames its own file before its self-removal batch starts:
// a new installation's uninstaller written to the same place while that
// batch still runs (it tries about once a second) is never taken.
TEST_F(InstallerRunTest, SelfRemovalNeverTakesTheUninstallerOfANewInstallation) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    const std::string uninstallFolder = target + "\\Uninstall";
    const std::string uninstaller = uninstallFolder + "\\Uninstall.exe";
    ReportingRun run = RunReporting(RoundTripUninstaller(target));
    ASSERT_EQ(0, run.exitCode) << run.reported;
    CreateDirectoryA(target.c_str(), nullptr);
    CreateDirectoryA(uninstallFolder.c_str(), nullptr);
    std::ofstream(uninstaller, std::ios::binary | std::ios::trunc) << "the new installation's uninstaller";
    // Time for three more tries of the batch; what it deletes, it deletes
    // by then.
    Sleep(3500);
    for (int i = 0; i < 300 && Listing(uninstallFolder) != std::vector<std::string>{"Uninstall.exe"}; ++i) Sleep(100);
    EXPECT_EQ("the new installation's uninstaller", ReadWholeFile(uninstaller));
    EXPECT_EQ(std::vector<std::string>{"Uninstall.exe"}, Listing(uninstallFolder));
    DeleteFileA(uninstaller.c_str());
    EXPECT_EQ(kLeftAfterRoundTrip, ListingAfterSelfRemoval(folder.Path(), kLeftAfterRoundTrip));
}

// A Unix program (under Wine) that swaps a folder for a link while the
// uninstaller deletes: it waits until the folder `watched` has lost its
// first entry, then moves `swapped` aside and puts a link to `outside` in
// its place, and writes into `marker` how many entries `watched` still had.
void StartSwapWhileDeleting(const std::string& script, const std::string& watched, int entries,
                            const std::string& swapped, const std::string& outside, const std::string& marker) {
    std::ofstream(script, std::ios::binary)
        << "i=0\n"
        << "while [ \"$(ls \"$1\" | wc -l)\" -ge " << entries << " ] && [ $i -lt 30000 ]; do i=$((i+1)); done\n"
        << "left=$(ls \"$1\" | wc -l)\n"
        << "mv \"$2\" \"$2-old\" && ln -s \"$3\" \"$2\" && echo \"$left\" >\"$4\"\n";
    ASSERT_TRUE(StartUnixProgram("/bin/sh \"" + UnixPathOf(script.c_str()) + "\" \"" + UnixPathOf(watched.c_str()) +
                                 "\" \"" + UnixPathOf(swapped.c_str()) + "\" \"" + UnixPathOf(outside.c_str()) +
                                 "\" \"" + UnixPathOf(marker.c_str()) + "\""));
}

// A folder of the installation replaced by a link after the records were
// checked, while the run deletes (the records' files, or the whole folder
// with RemoveWholeInstallFolder): what the link leads to stays. Each
// deletion checks what it reaches through the folders it holds; under Wine,
// which follows its Unix links through every handle, the swapped folder's
// files are refused.
TEST_F(InstallerRunTest, AFolderSwappedForALinkDuringTheRunLeadsNoDeletionOutside) {
    if (!RunningOnWine()) GTEST_SKIP() << "the swap is made by a Unix program";
    const int kFiles = 2000;
    struct Case {
        const char* name;
        bool wholeFolder;
    } cases[] = {{"the records' files", false}, {"the whole folder", true}};
    // The swap races the uninstaller: under load it may come after the
    // deletions it should meet, or Wine may fail to start the uninstaller
    // beside the Unix program. Such an attempt proves nothing and is made
    // again; what lies outside must stay in every attempt.
    const int kAttempts = 3;
    for (const Case& c : cases) {
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            SCOPED_TRACE(std::string(c.name) + ", attempt " + std::to_string(attempt));
            std::string target = folder.File("Target");
            InstallRoundTrip(target);
            const std::string many = target + "\\many", swapped = target + "\\swapped";
            const std::string outside = folder.File("Outside");
            ASSERT_TRUE(CreateDirectoryA(many.c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryA(swapped.c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
            // With the whole folder the swapped folder's own files go, unlisted;
            // otherwise the files of "many" are listed first, its file last.
            const std::string filled = c.wholeFolder ? swapped : many;
            std::string records;
            for (int i = 0; i < kFiles; ++i) {
                char name[16];
                snprintf(name, sizeof(name), "\\f%04d", i);
                std::ofstream(filled + name) << "x";
                std::ofstream(outside + name) << "not the product's";
                records += filled + name + "\r\n";
            }
            std::ofstream(swapped + "\\file.txt") << "the product's";
            std::ofstream(outside + "\\file.txt") << "not the product's";
            const std::string key = UninstallKeyOf(kRoundTrip);
            const std::string dataPath = target + "\\Uninstall\\Uninstall.DAT";
            if (c.wholeFolder) {
                uint64 flags = std::stoull(MachineValue(key, "ProductFlags"));
                SetMachineValue(key, "ProductFlags", std::to_string(flags | (1ull << 10)));  // RemoveWholeInstallFolder
            } else {
                std::string data = ReadWholeFile(dataPath);
                std::ofstream(dataPath.c_str(), std::ios::binary | std::ios::trunc)
                    << records << swapped << "\\file.txt\r\n" << data;
            }
            const std::vector<std::string> outsideBefore = Listing(outside);
            const std::string marker = folder.File("swapped.txt");
            StartSwapWhileDeleting(folder.File("swap.sh"), filled, kFiles + (c.wholeFolder ? 1 : 0), swapped, outside,
                                   marker);

            ReportingRun run = RunReporting(RoundTripUninstaller(target));
            for (int i = 0; i < 100 && !FileExists(marker); ++i) Sleep(100);
            const int left = atoi(ReadWholeFile(marker).c_str());
            EXPECT_EQ(outsideBefore, Listing(outside)) << run.reported;
            // Remove the link before anything lists the scratch folder again.
            StartUnixProgram("/bin/rm -f \"" + UnixPathOf(swapped.c_str()) + "\"");
            for (int i = 0; i < 100 && FileExists(swapped); ++i) Sleep(50);
            const bool raced = run.exitCode != -1 && left >= 100;
            if (!raced) {
                std::cout << c.name << ": attempt " << attempt << " did not meet the deletions (exit " << run.exitCode
                          << ", " << left << " entries left)\n";
            }
            if (raced || attempt == kAttempts) {
                EXPECT_EQ(5, run.exitCode) << run.reported;
                EXPECT_LE(100, left) << "the swap came after the deletions it should have met";
            }
            RemoveTestInstallations();
            RemoveFolderTree(target);
            RemoveFolderTree(outside);
            DeleteFileA(marker.c_str());
            DeleteFileA(folder.File("batch1.txt").c_str());
            DeleteFileA(folder.File("batch2.txt").c_str());
            if (raced) break;
        }
    }
}

// A copy of the uninstaller started from another folder (a download, the
// desktop) removes the product but never itself, nor the installed
// uninstaller it is not: no batch is started.
TEST_F(InstallerRunTest, UninstallFromACopyElsewhereKeepsItself) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    TemporaryFolder elsewhere{"lanthorn-copy-"};
    std::string copy = elsewhere.File("Uninstall.exe");
    ASSERT_TRUE(CopyFileA((target + "\\Uninstall\\Uninstall.exe").c_str(), copy.c_str(), TRUE));
    const std::vector<std::string> batches = SelfRemovalFolders();

    ReportingRun run = RunReporting(Quoted(copy) + " /a /u:\"" + kRoundTrip + "\"");
    EXPECT_EQ(0, run.exitCode) << run.reported;
    EXPECT_FALSE(MachineKeyExists(UninstallKeyOf(kRoundTrip)));
    // Time for a batch that should not exist to have done its work.
    Sleep(4000);
    EXPECT_EQ(std::vector<std::string>{"Uninstall.exe"}, Listing(elsewhere.Path()));
    EXPECT_EQ(Joined(kLeftAfterRoundTrip, {"Target\\", "Target\\Uninstall\\", "Target\\Uninstall\\Uninstall.exe"}),
              Listing(folder.Path()));
    // No new batch folder (one of an earlier test may have gone meanwhile).
    for (const std::string& name : SelfRemovalFolders()) {
        EXPECT_NE(batches.end(), std::find(batches.begin(), batches.end(), name)) << name;
    }
}

// A window of the test's own, named in the uninstaller's auto-close list
// (class "LanthornCloseProbe"): it counts the close requests it is sent and
// stays open.
class CloseProbe {
public:
    CloseProbe() {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
        WaitForSingleObject(ready_, 10000);
    }
    ~CloseProbe() {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }
    long Requests() const { return requests_; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_CLOSE) {
            CloseProbe* probe = reinterpret_cast<CloseProbe*>(GetWindowLongPtrA(window, GWLP_USERDATA));
            if (probe) InterlockedIncrement(&probe->requests_);
            return 0;
        }
        return DefWindowProcA(window, message, w, l);
    }
    static DWORD WINAPI Run(void* self) {
        CloseProbe* probe = static_cast<CloseProbe*>(self);
        WNDCLASSA windowClass;
        memset(&windowClass, 0, sizeof(windowClass));
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "LanthornCloseProbe";
        RegisterClassA(&windowClass);
        HWND window = CreateWindowExA(0, "LanthornCloseProbe", "Lanthorn Close Probe", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                      100, nullptr, nullptr, windowClass.hInstance, nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(probe));
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
        SetEvent(probe->ready_);
        while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
        DestroyWindow(window);
        UnregisterClassA("LanthornCloseProbe", windowClass.hInstance);
        return 0;
    }
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    volatile long requests_ = 0;
};

// Outside automatic mode the run asks first: No ends it with exit code 1
// and nothing removed, and the programs its auto-close list names are left
// alone; Yes asks them to close, removes the product and says so. A
// product that is not installed is an error box. The question stands on
// the background window, made from what the installation wrote into the
// key.
TEST_F(InstallerRunTest, UninstallAsksAndReports) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    std::ofstream(target + "\\Uninstall\\Uninstall.DAT", std::ios::binary | std::ios::app)
        << "\r\n\r\n[AutoClose]\r\nLanthornCloseProbe\t\r\n";
    CloseProbe probe;
    const std::vector<std::string> installed = Listing(folder.Path());
    std::string uninstaller = Quoted(target + "\\Uninstall\\Uninstall.exe") + " /u:\"" + kRoundTrip + "\"";
    DriverRun run = RunDriver("timeout 120\nrun " + uninstaller + "\nwait \"" + kRoundTrip +
                              " Uninstall\"\nexpect-window owned\nexpect-text \"Do you want to remove " +
                              kRoundTrip + " and all of its components?\"\nclick No\nexpect-exit 1\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find(std::string("\"class\":\"ZUD Window Class\",\"caption\":\"") + kRoundTrip + " Setup\""))
        << run.output;
    EXPECT_EQ(installed, Listing(folder.Path()));
    EXPECT_TRUE(MachineKeyExists(UninstallKeyOf(kRoundTrip)));
    Sleep(500);  // a posted request would have arrived by now
    EXPECT_EQ(0, probe.Requests()) << "No closes nothing";

    run = RunDriver("timeout 120\nrun " + uninstaller + "\nwait \"" + kRoundTrip + " Uninstall\"\nclick Yes\n" +
                    "wait \"" + kRoundTrip + " Removed\"\nexpect-text \"" + kRoundTrip +
                    " has been removed from your computer.\"\nclick OK\nexpect-exit 0\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(kLeftAfterRoundTrip, ListingAfterSelfRemoval(folder.Path(), kLeftAfterRoundTrip));
    EXPECT_EQ(1, probe.Requests());

    // The installed uninstaller removed itself; a copy of it asks again.
    TemporaryFolder elsewhere{"lanthorn-copy-"};
    std::string copy = elsewhere.File("Uninstall.exe");
    ASSERT_TRUE(CopyFileA(Installer("plain").c_str(), copy.c_str(), TRUE));
    uninstaller = Quoted(copy) + " /u:\"" + kRoundTrip + "\"";
    run = RunDriver("timeout 120\nrun " + uninstaller + "\nwait Error\nexpect-text \"No product named '" +
                    kRoundTrip + "' is installed.\"\nclick OK\nexpect-exit 2\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
}

// With RestartAfterUninstall the restart question comes after the final
// message; the self-removal starts only once it is answered (a batch
// started before it would give up while the question stands). Answered No,
// the batch then removes the uninstaller and its folders.
TEST_F(InstallerRunTest, UninstallRemovesItselfOnlyAfterTheRestartQuestion) {
    std::string target = folder.File("Target");
    InstallRoundTrip(target);
    const std::string key = UninstallKeyOf(kRoundTrip);
    uint64 flags = std::stoull(MachineValue(key, "ProductFlags"));
    SetMachineValue(key, "ProductFlags", std::to_string(flags | (1ull << 45)));  // RestartAfterUninstall
    const std::vector<std::string> batches = SelfRemovalFolders();
    const std::string question = std::string(kRoundTrip) + " Setup";
    struct Driven {
        std::string script;
        DriverRun run;
        volatile long done = 0;
        static DWORD WINAPI Body(void* self) {
            Driven* driven = static_cast<Driven*>(self);
            driven->run = RunDriver(driven->script);
            InterlockedExchange(&driven->done, 1);
            return 0;
        }
    } driven;
    driven.script = "timeout 120\nrun " + Quoted(target + "\\Uninstall\\Uninstall.exe") + " /u:\"" + kRoundTrip +
                    "\"\nwait \"" + kRoundTrip + " Uninstall\"\nclick Yes\nwait \"" + kRoundTrip +
                    " Removed\"\nclick OK\nwait \"" + question +
                    "\"\nexpect-text \"Windows must be restarted to finish removing\"\nsleep 3000\nclick No\n"
                    "expect-exit 0\n";
    HANDLE thread = CreateThread(nullptr, 0, Driven::Body, &driven, 0, nullptr);
    bool asked = false, batchWhileAsked = false;
    while (!driven.done) {
        if (FindWindowA("#32770", question.c_str())) {
            asked = true;
            for (const std::string& name : SelfRemovalFolders()) {
                if (std::find(batches.begin(), batches.end(), name) == batches.end()) batchWhileAsked = true;
            }
        }
        Sleep(100);
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(0, driven.run.exitCode) << driven.run.output;
    EXPECT_TRUE(asked);
    EXPECT_FALSE(batchWhileAsked) << "the self-removal started before the restart question was answered";
    EXPECT_EQ(kLeftAfterRoundTrip, ListingAfterSelfRemoval(folder.Path(), kLeftAfterRoundTrip));
}

// ---------------------------------------------------------------------------
// The installation as a transaction: the transaction projects (version 1.0
// and 2.0 of one product) installed, upgraded, cancelled and killed at the
// checkpoints the installer reports to its debugger.

const char kTransaction[] = "Lanthorn Installer Test Transaction";

std::string TransactionInstaller(int version, const std::string& target) {
    return Quoted(Installer(version == 1 ? "transaction1" : "transaction2")) + " /a /d:" + Quoted(target);
}

// Every key and value below a key, one line each ("key|name|type|data" with
// the data in hex), sorted; empty when the key is missing.
void ValuesBelow(HKEY root, const std::string& path, std::vector<std::string>& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    out.push_back(path);
    for (DWORD i = 0;; ++i) {
        char name[512];
        BYTE data[4096];
        DWORD nameSize = sizeof(name), dataSize = sizeof(data), type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        std::string line = path + "|" + name + "|" + std::to_string(type) + "|";
        for (DWORD b = 0; b < dataSize; ++b) line += "0123456789abcdef"[data[b] >> 4], line += "0123456789abcdef"[data[b] & 15];
        out.push_back(line);
    }
    std::vector<std::string> subKeys;
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD size = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys.push_back(name);
    }
    RegCloseKey(key);
    for (const std::string& sub : subKeys) ValuesBelow(root, path + "\\" + sub, out);
}

// What an installation of the transaction product may change, byte for
// byte: the files below the scratch folder with their contents, the
// product's uninstall key, Start-menu folder, file types and product key.
struct MachineState {
    std::vector<std::string> files;
    std::vector<std::string> registry;
    std::vector<std::string> startMenu;

    static MachineState Take(const std::string& scratch) {
        MachineState state;
        for (const std::string& name : Listing(scratch)) {
            if (name.back() == '\\') {
                state.files.push_back(name);
                continue;
            }
            // The bytes by their length and a hash: a difference shows, and
            // a report stays short.
            const std::string bytes = ReadWholeFile(scratch + "\\" + name);
            state.files.push_back(name + " " + std::to_string(bytes.size()) + " " +
                                  std::to_string(std::hash<std::string>()(bytes)));
        }
        ValuesBelow(HKEY_LOCAL_MACHINE, UninstallKeyOf(kTransaction), state.registry);
        for (const char* key : kTransactionClasses) ValuesBelow(HKEY_CLASSES_ROOT, key, state.registry);
        ValuesBelow(HKEY_LOCAL_MACHINE, "Software\\Lanthorn Installer Test Vendor", state.registry);
        ValuesBelow(HKEY_CURRENT_USER, "Software\\Lanthorn Installer Test Vendor", state.registry);
        std::sort(state.registry.begin(), state.registry.end());
        state.startMenu = Listing(std::string(SMProgramsAllDir().CStr()) + "\\Lanthorn Transaction");
        return state;
    }
};

void ExpectSameState(const MachineState& expected, const MachineState& actual, const std::string& what) {
    EXPECT_EQ(expected.files, actual.files) << what;
    EXPECT_EQ(expected.registry, actual.registry) << what;
    EXPECT_EQ(expected.startMenu, actual.startMenu) << what;
}

// The logs in the temporary folder of runs of the transaction product.
std::vector<std::string> TransactionLogs() {
    char buffer[MAX_PATH + 2] = "";
    GetTempPathA(sizeof(buffer), buffer);
    std::vector<std::string> logs;
    for (const std::string& name : Listing(buffer, "", false)) {
        if (name.compare(0, strlen(kTransaction), kTransaction) == 0 && name.find(" Install ") != std::string::npos)
            logs.push_back(std::string(buffer) + name);
    }
    return logs;
}

void RemoveTransactionLogs() {
    for (const std::string& log : TransactionLogs()) DeleteFileA(log.c_str());
}

// The registered uninstaller, run as a script or a package manager does.
ReportingRun RunRegisteredUninstaller() {
    std::string quiet = MachineValue(UninstallKeyOf(kTransaction), "QuietUninstallString");
    return RunReporting(quiet);
}

class TransactionTest : public InstallerRunTest {
protected:
    void SetUp() override {
        InstallerRunTest::SetUp();
        RemoveTransactionLogs();
        target = folder.File("Product");
        empty = MachineState::Take(folder.Path());
    }
    void TearDown() override {
        RemoveTransactionLogs();
        InstallerRunTest::TearDown();
    }
    // Version 1 installed: its state.
    MachineState InstallFirstVersion() {
        ReportingRun run = RunReporting(TransactionInstaller(1, target));
        EXPECT_EQ(0, run.exitCode) << run.reported;
        return MachineState::Take(folder.Path());
    }
    // The machine after an uninstallation, once its self-removal is done.
    MachineState AfterRemoval() {
        ListingAfterSelfRemoval(folder.Path(), {});
        return MachineState::Take(folder.Path());
    }

    std::string target;
    MachineState empty;
};

// A run ended from outside at each checkpoint leaves a registered
// installation that is not finished; its registered uninstaller undoes it
// and, for an upgrade, then removes the previous version; nothing is left.
TEST_F(TransactionTest, KilledRunIsUndoneByItsUninstaller) {
    for (bool upgrade : {false, true}) {
        // "writing new.txt": a new file half written, the one the upgrade
        // adds too.
        for (const char* checkpoint : {"journal", "writing new.txt", "file 2", "files", "commit", "committed"}) {
            const std::string what = std::string(upgrade ? "upgrade" : "installation") + " killed at " + checkpoint;
            SCOPED_TRACE(what);
            if (upgrade) InstallFirstVersion();
            ReportingRun killed = RunReporting(TransactionInstaller(2, target), 120000, nullptr, {checkpoint});
            ASSERT_TRUE(killed.stopped) << killed.reported;
            ASSERT_TRUE(MachineKeyExists(UninstallKeyOf(kTransaction))) << "the run is not registered";
            if (std::string(checkpoint) != "committed") {
                EXPECT_NE("<none>", MachineValue(UninstallKeyOf(kTransaction), "InstallJournal"));
            }
            ReportingRun removed = RunRegisteredUninstaller();
            EXPECT_EQ(0, removed.exitCode) << removed.reported;
            ExpectSameState(empty, AfterRemoval(), what);
            RemoveTestInstallations();
        }
    }
}

// The next installer of the product rolls an interrupted run back first:
// an upgrade's previous version is then whole again, byte for byte (the
// run is stopped right there to look); then it installs, and the result is
// a clean installation. A run killed after its commit point is finished
// instead.
TEST_F(TransactionTest, KilledRunIsUndoneByTheNextInstaller) {
    InstallFirstVersion();
    ASSERT_EQ(0, RunReporting(TransactionInstaller(2, target)).exitCode);
    const MachineState clean = MachineState::Take(folder.Path());
    RemoveTestInstallations();
    for (bool upgrade : {false, true}) {
        // "writing new.txt": a new file half written, the one the upgrade
        // adds too.
        for (const char* checkpoint : {"journal", "writing new.txt", "file 2", "files", "commit", "committed"}) {
            const std::string what = std::string(upgrade ? "upgrade" : "installation") + " killed at " + checkpoint;
            SCOPED_TRACE(what);
            const MachineState previous = upgrade ? InstallFirstVersion() : empty;
            ASSERT_TRUE(RunReporting(TransactionInstaller(2, target), 120000, nullptr, {checkpoint}).stopped);
            ReportingRun recovered = RunReporting(TransactionInstaller(2, target), 120000, nullptr, {"recovered"});
            ASSERT_TRUE(recovered.stopped) << recovered.reported;
            if (std::string(checkpoint) != "committed") {
                ExpectSameState(previous, MachineState::Take(folder.Path()), what + ", rolled back");
            }
            ReportingRun again = RunReporting(TransactionInstaller(2, target));
            EXPECT_EQ(0, again.exitCode) << again.reported;
            MachineState now = MachineState::Take(folder.Path());
            EXPECT_EQ(clean.files.size(), now.files.size()) << what;
            for (size_t i = 0; i < clean.files.size() && i < now.files.size(); ++i) {
                // Install.LOG grows by a section a run.
                if (clean.files[i].find("Install.LOG ") != std::string::npos) continue;
                EXPECT_EQ(clean.files[i], now.files[i]) << what;
            }
            EXPECT_EQ(clean.startMenu, now.startMenu) << what;
            RemoveTestInstallations();
        }
    }
}

// Cancel is pressed (and confirmed) at several points: the run is rolled
// back, ends with 1602, and leaves the machine as it was - an upgrade's
// previous version byte for byte, its Install.LOG included - with the
// cancelled run's log in the temporary folder, which names the batch that
// ran and stays.
TEST_F(TransactionTest, CancelledRunLeavesTheMachineAsItWas) {
    for (bool upgrade : {false, true}) {
        for (const char* checkpoint : {"journal", "file 2", "files"}) {
            const std::string what = std::string(upgrade ? "upgrade" : "installation") + " cancelled at " + checkpoint;
            SCOPED_TRACE(what);
            const MachineState before = upgrade ? InstallFirstVersion() : empty;
            RemoveTransactionLogs();
            ReportingRun cancelled = RunReporting(TransactionInstaller(2, target), 120000, nullptr,
                                                  {checkpoint, AtCheckpoint::Cancel});
            EXPECT_TRUE(cancelled.stopped) << cancelled.reported;
            EXPECT_EQ(1602, cancelled.exitCode) << cancelled.reported;
            EXPECT_NE(std::string::npos, cancelled.reported.find("Checkpoint: rolled back")) << cancelled.reported;
            ExpectSameState(before, MachineState::Take(folder.Path()), what);
            std::vector<std::string> logs = TransactionLogs();
            ASSERT_EQ(1u, logs.size()) << what;
            const std::string log = ReadWholeFile(logs[0]);
            EXPECT_NE(std::string::npos, log.find("The installation was cancelled.")) << log;
            // What ran before the first change is not undone, and the log
            // says so.
            EXPECT_EQ(upgrade, log.find("Not undone: Reinstall Batch") != std::string::npos) << log;
            RemoveTestInstallations();
        }
    }
}

// An upgrade takes over what the previous version recorded and it does not
// make again: a file, a link, a file type; a changed command is the new
// one, and a type of another name keeps the user's own default in its
// backup. After the uninstallation nothing of either version is left, and
// the user's default is back.
TEST_F(TransactionTest, UpgradeTakesTheOldVersionsRecordsOver) {
    HKEY user = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, ".ltxnew", 0, nullptr, 0, KEY_WRITE, nullptr, &user,
                                             nullptr));
    RegSetValueExA(user, "", 0, REG_SZ, reinterpret_cast<const BYTE*>("UserType"), 9);
    RegCloseKey(user);
    const MachineState before = MachineState::Take(folder.Path());
    InstallFirstVersion();
    const std::string menu = std::string(SMProgramsAllDir().CStr()) + "\\Lanthorn Transaction";
    ASSERT_TRUE(FileExists(menu + "\\Old Notes.LNK")) << Listing(menu).size();
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, ".ltxold", 0, KEY_READ, &key));
    RegCloseKey(key);

    ReportingRun upgraded = RunReporting(TransactionInstaller(2, target));
    ASSERT_EQ(0, upgraded.exitCode) << upgraded.reported;
    EXPECT_FALSE(FileExists(target + "\\docs\\old.txt"));
    EXPECT_TRUE(FileExists(target + "\\docs\\new.txt"));
    for (const std::string& link : Listing(menu)) EXPECT_EQ(std::string::npos, link.find("Old Notes")) << link;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, ".ltxold", 0, KEY_READ, &key));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, "LanthornTest.TxOld", 0, KEY_READ, &key));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, "LanthornTest.TxNew1", 0, KEY_READ, &key));
    char command[512] = "";
    LONG size = sizeof(command);
    RegQueryValueA(HKEY_CLASSES_ROOT, "LanthornTest.TxDoc\\shell\\open\\command", command, &size);
    EXPECT_STREQ("notepad.exe /v2 \"%1\"", command);
    std::string data = ReadWholeFile(target + "\\Uninstall\\Uninstall.DAT");
    EXPECT_EQ(std::string::npos, data.find("old.txt")) << data;
    EXPECT_EQ(std::string::npos, data.find("Old Notes")) << data;
    EXPECT_EQ(std::string::npos, data.find(".ltxold")) << data;
    for (const std::string& name : Listing(target)) {
        EXPECT_EQ(std::string::npos, name.find("~lanthorn-")) << "left beside a target: " << name;
        EXPECT_EQ(std::string::npos, name.find(".journal")) << "the journal stays: " << name;
    }

    ReportingRun removed = RunRegisteredUninstaller();
    EXPECT_EQ(0, removed.exitCode) << removed.reported;
    ExpectSameState(before, AfterRemoval(), "after the uninstallation");
}

// Cancel in the real dialog: the progress dialog's Cancel, the question,
// Yes; the run is rolled back and ends with 1602, leaving nothing.
TEST_F(TransactionTest, CancelInTheProgressDialog) {
    DriverRun run = RunDriver("timeout 120\nrun " + Quoted(Installer("transaction1")) + " /d:" + Quoted(target) +
                              "\nnext-until \"Installing\"\nclick Cancel\nwait \"Transaction Setup\"\n"
                              "expect-text \"Do you really want to cancel\"\nclick Yes\nexpect-exit 1602\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
    ExpectSameState(empty, MachineState::Take(folder.Path()), "after Cancel");
    EXPECT_EQ(1u, TransactionLogs().size());
}

// ---------------------------------------------------------------------------
// The damaged installers.

struct Damage {
    int code;
    std::string file;  // relative to the fixture's damage folder
    // The damage reaches the headers the system's loader reads ("loader"
    // after the file in expected.txt): the system may refuse to start it.
    bool reachesLoader;
};

std::ostream& operator<<(std::ostream& out, const Damage& damage) { return out << damage.file; }

std::vector<Damage> Damages() {
    std::vector<Damage> damages;
    std::ifstream expected(Fixtures() + "\\corrupt\\expected.txt");
    std::string line;
    while (std::getline(expected, line)) {
        std::istringstream fields(line);
        Damage damage{0, "", false};
        std::string marker;
        if (!(fields >> damage.code >> damage.file)) continue;
        fields >> marker;
        damage.reachesLoader = marker == "loader";
        damages.push_back(damage);
    }
    // No table (the fixture step did not run): one entry that says so.
    if (damages.empty()) damages.push_back({0, "missing", false});
    return damages;
}

// The number of sections the PE header of an executable counts.
uint32 SectionCount(const std::string& file) {
    if (file.size() < 0x40) return 0;
    uint32 header = static_cast<uint8_t>(file[0x3C]) | (static_cast<uint8_t>(file[0x3D]) << 8);
    if (file.size() < header + 8) return 0;
    return static_cast<uint8_t>(file[header + 6]) | (static_cast<uint8_t>(file[header + 7]) << 8);
}

// The logs in the temporary folder of runs of the damaged installers.
std::vector<std::string> DamagedLogs() {
    char buffer[MAX_PATH + 2] = "";
    GetTempPathA(sizeof(buffer), buffer);
    std::vector<std::string> logs;
    for (const std::string& name : Listing(buffer, "", false)) {
        if (name.compare(0, 16, "Damaged Install ") == 0) logs.push_back(std::string(buffer) + name);
    }
    return logs;
}

class DamagedInstallerTest : public testing::TestWithParam<Damage> {};

TEST_P(DamagedInstallerTest, EndsWithItsNumberedMessageAndWritesNothing) {
    const Damage& damage = GetParam();
    ASSERT_NE(0, damage.code) << "no damaged installers in " << Fixtures() << "\\corrupt";
    // Codes raised while the product's files are unpacked and written: the
    // files before the damaged one are installed, complete.
    static const std::set<int> kExtractionCodes = {5, 60, 61, 62, 63, 65, 70, 71, 72, 80, 83, 90, 100, 110, 114};
    bool duringFileStep = kExtractionCodes.count(damage.code) != 0;

    std::string file = damage.file;
    std::replace(file.begin(), file.end(), '/', '\\');
    std::string path = Fixtures() + "\\corrupt\\" + file;
    if (damage.reachesLoader && SectionCount(ReadWholeFile(path)) < SectionCount(ReadWholeFile(Installer("plain")))) {
        GTEST_SKIP() << "the loader maps only the sections the damaged header counts: the program's own code and "
                        "imports are cut off, so the installer never runs";
    }
    std::string caseFolder = path.substr(0, path.rfind('\\'));
    std::vector<std::string> before = Listing(caseFolder);
    TemporaryFolder target("lanthorn-damaged-");
    // The installation folder and its parent are made by the run: a run that
    // ends before the file step leaves neither behind.
    std::string installationFolder = target.Path() + "\\New Folder\\Product";

    std::string code = std::to_string(damage.code);
    const std::vector<std::string> logsBefore = DamagedLogs();
    DriverRun run = RunDriver("timeout 120\nrun " + Quoted(path) + " /d:" + Quoted(installationFolder) +
                              "\nnext-until \"FATAL ERROR - Lanthorn Setup\"\nexpect-text \"This installation program is "
                              "corrupt.\"\nexpect-text \"Error code: " +
                              code + "\"\ndump\nclick OK\nexpect-exit 1\n");
    if (run.exitCode == kDriverCannotStart) {
        if (damage.reachesLoader) {
            GTEST_SKIP() << "the damage reaches the headers the system's loader reads and the system refuses to "
                            "start it, so the installer never runs: "
                         << run.output;
        }
        FAIL() << "the system refused to start an installer whose loaded headers are undamaged: " << run.output;
    }
    EXPECT_EQ(0, run.exitCode) << run.output;
    // The whole number (as the box's last report shows it): "Error code: 5"
    // must not pass for 55.
    EXPECT_NE(std::string::npos, run.output.find("Error code: " + code + "\"")) << run.output;
    EXPECT_EQ(before, Listing(caseFolder)) << run.output;
    // Damage found while the files are written rolls back what was written
    // before it: nothing is left, the installation folder included, and no
    // uninstall key.
    EXPECT_EQ(std::vector<std::string>{}, Listing(target.Path())) << run.output;
    EXPECT_FALSE(MachineKeyExists(UninstallKeyOf("Damaged"))) << run.output;
    // A run that got as far as the file step leaves its log, which names
    // the damage, in the temporary folder.
    std::vector<std::string> logs = DamagedLogs();
    if (duringFileStep) {
        ASSERT_EQ(logsBefore.size() + 1, logs.size()) << run.output;
        std::string log;
        for (const std::string& name : logs) {
            if (std::find(logsBefore.begin(), logsBefore.end(), name) == logsBefore.end()) log = ReadWholeFile(name);
        }
        EXPECT_NE(std::string::npos, log.find("rolled back")) << log;
        EXPECT_NE(std::string::npos, log.find("Error code: " + code + "\r\n")) << log;
    }
    for (const std::string& name : logs) DeleteFileA(name.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedInstallerTest, testing::ValuesIn(Damages()),
                         [](const testing::TestParamInfo<Damage>& info) {
                             std::string name = info.param.file.substr(0, info.param.file.find('/'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return "code_" + name;
                         });

}  // namespace
