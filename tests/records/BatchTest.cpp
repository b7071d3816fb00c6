// Batches run through the real command interpreter: the SET block (values
// with %, &, blanks and parentheses stay text), lines added to a batch, the
// captured output in the log, PAUSE lines, the interpreter's command line,
// the batch and capture files (created new, gone afterwards, not writable
// by others while the batch runs) and a leftover batch file that cannot be
// removed.
#include <gtest/gtest.h>

#include <string>

#include "RecordsTestSupport.h"
#include "WindowsTestSupport.h"
#include "app/common/Batch.h"
#include "app/common/FolderVariables.h"
#include "app/common/InstallLog.h"
#include "app/program/Startup.h"
#include "core/TextEncoding.h"
#include "support/UnicodeNames.h"
#include "system/ShellFolders.h"

#include <tlhelp32.h>
#include <winternl.h>

namespace {

using namespace records;
using testsupport::FileExists;
using testsupport::ReadWholeFile;
using testsupport::TemporaryFolder;

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRun();
        installDirectory_ = "D:\\A & B\\100%PATH% (x) ^!";
        uninstallDirectory_ = "D:\\A & B\\100%PATH% (x) ^!\\Uninstall";
        sharedFolder_ = "";
        version_ = "2.0 \"beta\"";
        FolderVariables::SetSources(&installDirectory_, &uninstallDirectory_, &sharedFolder_, &version_);
    }
    void TearDown() override {
        FolderVariables::SetSources(nullptr, nullptr, nullptr, nullptr);
        ResetRun();
    }
    // Runs a captured batch titled "Test Batch" and returns what it wrote.
    std::string Captured(const char* text) {
        log_.logText.Clear();
        EXPECT_TRUE(RunBatch(log_, false, String(folder_.Path().c_str()), true, String(text), "Test Batch"));
        std::string log = log_.logText.CStr();
        const std::string head = "\r\nRunning Test Batch...\r\n";
        if (log.compare(0, head.size(), head) != 0) return "<no output> " + log;
        return log.substr(head.size());
    }

    InstallLog log_;
    String installDirectory_, uninstallDirectory_, sharedFolder_, version_;
    TemporaryFolder folder_{"records-batch A & B %PATH% ("};
};

TEST_F(BatchTest, SetBlockValuesStayText) {
    std::string output = Captured("set InstallD\r\nset UninstallDir\r\nset SharedDir\r\nset Version\r\n"
                                  "set SystemDir\r\nset InstallerDrive\r\n");
    // An empty value leaves SharedDir undefined; the interpreter's complaint
    // goes to its error output, which is not captured.
    std::string expected = "InstallDir=D:\\A & B\\100%PATH% (x) ^!\r\nInstallDrive=D:\r\n"
                           "UninstallDir=D:\\A & B\\100%PATH% (x) ^!\\Uninstall\r\n"
                           "Version=2.0 beta\r\n"
                           "SystemDir=" +
                           std::string(SystemDir().CStr()) + "\r\nInstallerDrive=" +
                           std::string(1, String::UpperChar(InstallerDir().CharAt(0))) + ":\r\n\r\n";
    EXPECT_EQ(expected, output);
}

// The interpreter runs with NoDefaultCurrentDirectoryInExePath=1, so that
// on Windows a bare command of the batch is never a program planted in its
// folder (Wine's cmd ignores the variable: the environment is what can be
// seen here). This process's own value is as it was afterwards.
TEST_F(BatchTest, InterpreterTakesNoBareCommandFromTheBatchFolder) {
    const char* name = "NoDefaultCurrentDirectoryInExePath";
    for (const char* own : {static_cast<const char*>(nullptr), "kept value"}) {
        SCOPED_TRACE(own ? own : "not set");
        SetEnvironmentVariableA(name, own);
        EXPECT_EQ("[1]\r\n\r\n", Captured("echo [%NoDefaultCurrentDirectoryInExePath%]"));
        char value[64] = "";
        DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
        EXPECT_EQ(own ? std::string(own) : std::string(), std::string(value, length));
    }
    SetEnvironmentVariableA(name, nullptr);
}

TEST_F(BatchTest, FileTextHasSetBlockThenBatchWithCrLf) {
    Array<String> variables;
    String text = BatchFileText(String(folder_.Path().c_str()), String("echo one\necho two\n\rpause\r@ PAUSE "),
                                true, variables);
    EXPECT_TRUE(variables.IsEmpty());
    std::string s = text.CStr();
    EXPECT_EQ(0u, s.find("@echo off\r\nSET \"InstallDir=D:\\A & B\\100%%PATH%% (x) ^!\"\r\nSET \"InstallDrive=D:\"\r\n"
                         "SET \"UninstallDir=D:\\A & B\\100%%PATH%% (x) ^!\\Uninstall\"\r\nSET \"SharedDir=\"\r\n"
                         "SET \"InstallerFilepath="));
    EXPECT_NE(std::string::npos, s.find("\r\nSET \"Version=2.0 beta\"\r\necho one\r\necho two\r\n"));
    EXPECT_EQ(s.size() - strlen("echo two\r\n"), s.rfind("echo two\r\n"));
    // Every name of the block, in order.
    const char* names[] = {"InstallDir",      "InstallDrive",   "UninstallDir",  "SharedDir",        "InstallerFilepath",
                           "InstallerDir",    "InstallerFilename", "InstallerDrive", "SystemDir",     "DeviceDir",
                           "MediaDir",        "FavoritesDir",   "FavoritesAllDir", "FontDir",        "DesktopDir",
                           "DesktopAllDir",   "DocumentDir",    "DocumentAllDir", "ProgramsDir",     "StartMenuDir",
                           "StartMenuAllDir", "SMProgramsDir",  "SMProgramsAllDir", "StartupDir",    "StartupAllDir",
                           "BootDrive",       "CommonDir",      "Inetpub",        "AppDataDir",      "AppDataAllDir",
                           "Version"};
    size_t at = 0;
    for (const char* name : names) {
        size_t found = s.find(std::string("\r\nSET \"") + name + "=", at);
        ASSERT_NE(std::string::npos, found) << name;
        at = found + 1;
    }
    // Kept PAUSE lines when not asked to drop them; a lone CR is a break.
    std::string kept = BatchFileText(String(folder_.Path().c_str()), String("pause\recho x"), false, variables).CStr();
    EXPECT_NE(std::string::npos, kept.find("\r\npause\r\necho x\r\n"));
}

// The interpreter reads its file in the OEM code page: a folder of any
// script reaches the batch as a variable of its environment, never as text
// in the file, and this process's environment is as it was afterwards.
// (No "%" in these folders: Wine's interpreter expands a variable's value
// once more, which Windows's does not.)
TEST_F(BatchTest, ValuesOutsideAsciiReachTheBatchThroughItsEnvironment) {
    const TemporaryFolder base("records-batch A & B (");
    const String runFolder(base.Path().c_str());
    for (const test_support::UnicodeName& name : test_support::UnicodeNames()) {
        SCOPED_TRACE(name.script);
        const std::string folder = base.Path() + "\\" + name.text;
        const std::wstring wideFolder = test_support::WideOf(folder);
        ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), nullptr));
        installDirectory_ = String(folder.c_str());
        uninstallDirectory_ = String((folder + "\\Uninstall").c_str());

        const String batch("mkdir \"%InstallDir%\\made\"\r\nmkdir \"%UninstallDir%\"\r\n");
        Array<String> variables;
        const std::string text = BatchFileText(runFolder, batch, true, variables).CStr();
        EXPECT_TRUE(IsAsciiText(String(text.c_str())));
        EXPECT_EQ(std::string::npos, text.find("InstallDir="));
        EXPECT_EQ(std::string::npos, text.find("chcp"));
        std::string assigned;
        for (const String& variable : variables) assigned += std::string(variable.CStr()) + "\n";
        EXPECT_NE(std::string::npos, assigned.find("InstallDir=" + folder + "\n"));
        EXPECT_NE(std::string::npos, assigned.find("UninstallDir=" + folder + "\\Uninstall\n"));

        log_.logText.Clear();
        EXPECT_TRUE(RunBatch(log_, true, runFolder, true, batch, "Test Batch"))
            << log_.errorText.CStr();
        for (const char* made : {"\\made", "\\Uninstall"}) {
            const std::wstring path = test_support::WideOf(folder + made);
            const DWORD attributes = GetFileAttributesW(path.c_str());
            EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                << made << "\n" << log_.logText.CStr();
            RemoveDirectoryW(path.c_str());
        }
        EXPECT_EQ(0u, GetEnvironmentVariableW(L"InstallDir", nullptr, 0));
        RemoveDirectoryW(wideFolder.c_str());
    }
    // The project's own text outside ASCII asks for UTF-8 before it.
    Array<String> variables;
    EXPECT_NE(std::string::npos,
              std::string(BatchFileText(runFolder, String("echo Привет"), true, variables).CStr())
                  .find("\r\nchcp 65001 >nul\r\necho Привет\r\n"));
}

TEST_F(BatchTest, CapturedOutputGoesToTheLogAndFilesAreGone) {
    log_.logText = "Granting rights to directory \"C:\\x\"...OK";
    // Lines as a /b1 addition brings them: the settings' text ends in a
    // break, the added commands follow. PAUSE would wait for ever here.
    ASSERT_TRUE(RunBatch(log_, false, String(folder_.Path().c_str()), true, String("echo from settings\r\npause\r\necho added one\r\necho added two"),
                         "Pre-Installation Batch"));
    EXPECT_EQ("Granting rights to directory \"C:\\x\"...OK\r\n\r\nRunning Pre-Installation Batch...\r\n"
              "from settings\r\nadded one\r\nadded two\r\n\r\n",
              std::string(log_.logText.CStr()));
    EXPECT_FALSE(FileExists(folder_.File("SETUPBAT.BAT")));
    EXPECT_FALSE(FileExists(folder_.File("ls_batch.log")));
    EXPECT_TRUE(log_.errorText.IsEmpty());
}

TEST_F(BatchTest, QuietOrUncapturedBatchesLeaveNoTrace) {
    // A captured batch without output, a hidden batch without a title, and a
    // blank text (not run at all).
    EXPECT_EQ("<no output> ", Captured("rem nothing"));
    log_.logText.Clear();
    EXPECT_TRUE(RunBatch(log_, false, String(folder_.Path().c_str()), true, String("echo hidden> marker.txt"), nullptr));
    EXPECT_TRUE(FileExists(folder_.File("marker.txt")));
    EXPECT_TRUE(RunBatch(log_, false, String(folder_.Path().c_str()), true, String(" \r\n\t"), "Test Batch"));
    EXPECT_TRUE(log_.logText.IsEmpty());
    EXPECT_TRUE(log_.errorText.IsEmpty());
    EXPECT_FALSE(FileExists(folder_.File("SETUPBAT.BAT")));
}

// The command line and image of the running child process named cmd.exe
// that this process started; false when there is none (yet).
bool ChildInterpreter(std::string& commandLine, std::string& image) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    DWORD child = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && !child; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId() && lstrcmpiA(entry.szExeFile, "cmd.exe") == 0)
            child = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    if (!child) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, child);
    if (!process) return false;
    char path[MAX_PATH * 2] = "";
    DWORD size = sizeof(path);
    QueryFullProcessImageNameA(process, 0, path, &size);
    image = path;
    // The command line from the process's parameter block.
    typedef LONG(WINAPI * QueryFunction)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    QueryFunction query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic;
    PEB peb;
    RTL_USER_PROCESS_PARAMETERS parameters;
    bool ok = query && query(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) == 0 &&
              ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) &&
              ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters), nullptr);
    if (ok) {
        std::wstring wide(parameters.CommandLine.Length / 2, L'\0');
        ok = ReadProcessMemory(process, parameters.CommandLine.Buffer, &wide[0], parameters.CommandLine.Length, nullptr);
        char narrow[4096] = "";
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow, sizeof(narrow) - 1, nullptr, nullptr);
        commandLine = narrow;
    }
    CloseHandle(process);
    return ok;
}

TEST_F(BatchTest, InterpreterByFullPathWithQuotedPaths) {
    TemporaryFolder plain("records-cmdline A & B (");
    Worker worker([&] {
        RunBatch(log_, false, String(plain.Path().c_str()), true, String(":wait\r\nif not exist go.txt goto wait\r\necho %CMDCMDLINE%"),
                 "Test Batch");
    });
    std::string commandLine, image;
    for (int i = 0; i < 200 && !ChildInterpreter(commandLine, image); ++i) Sleep(50);
    CloseHandle(CreateFileA(plain.File("go.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(worker.Join(30000));
    std::string interpreter = SystemProgramPath("cmd.exe").CStr();
    EXPECT_EQ(0, lstrcmpiA(interpreter.c_str(), image.c_str())) << image;
    std::string expected = "\"" + interpreter + "\" /e:10000 /c \"\"" + plain.File("SETUPBAT.BAT") + "\"\"";
    EXPECT_EQ(expected, commandLine);
    // The interpreter sees the same.
    std::string log = log_.logText.CStr();
    if (!testsupport::RunningUnderWine() || log.find("cmd.exe") != std::string::npos) {
        EXPECT_EQ("\r\nRunning Test Batch...\r\n" + expected + "\r\n\r\n", log);
    }

    // A path with "%PATH%" in it (the fixture's folder) is not expanded.
    EXPECT_EQ("ran\r\n\r\n", Captured("echo ran"));
}

TEST_F(BatchTest, FilesAreSharedForReadingOnlyWhileTheBatchRuns) {
    std::string batch = folder_.File("SETUPBAT.BAT");
    std::string capture = folder_.File("ls_batch.log");
    Worker worker([&] {
        RunBatch(log_, false, String(folder_.Path().c_str()), true, String(":wait\r\nif not exist go.txt goto wait\r\necho done"),
                 "Test Batch");
    });
    std::string commandLine, image;
    for (int i = 0; i < 200 && !ChildInterpreter(commandLine, image); ++i) Sleep(50);
    for (const std::string& path : {batch, capture}) {
        HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, reader) << path << " cannot be read";
        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
        HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(INVALID_HANDLE_VALUE, writer) << path << " can be written";
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_FALSE(DeleteFileA(path.c_str())) << path << " can be deleted";
        EXPECT_FALSE(MoveFileA(path.c_str(), (path + ".moved").c_str())) << path << " can be renamed";
    }
    CloseHandle(CreateFileA(folder_.File("go.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(worker.Join(30000));
    EXPECT_EQ("\r\nRunning Test Batch...\r\ndone\r\n\r\n", std::string(log_.logText.CStr()));
    EXPECT_FALSE(FileExists(batch));
    EXPECT_FALSE(FileExists(capture));
    DeleteFileA(folder_.File("go.txt").c_str());
}

TEST_F(BatchTest, LeftoverFilesAreReplacedOrTheBatchDoesNotRun) {
    // A leftover (read-only) batch file from an earlier run is removed.
    std::string leftover = folder_.File("SETUPBAT.BAT");
    HANDLE file = CreateFileA(leftover.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    EXPECT_EQ("fresh\r\n\r\n", Captured("echo fresh"));

    // One held open by another program cannot be removed: the batch does
    // not run, and the error text says why.
    file = CreateFileA(leftover.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, "echo planted\r\n", 14, &written, nullptr);
    log_.logText.Clear();
    EXPECT_FALSE(RunBatch(log_, false, String(folder_.Path().c_str()), true, String("echo ran> ran.txt"), "Post-Installation Batch"));
    CloseHandle(file);
    EXPECT_FALSE(FileExists(folder_.File("ran.txt")));
    EXPECT_EQ("echo planted\r\n", ReadWholeFile(leftover));
    std::string error = log_.errorText.CStr();
    EXPECT_EQ(0u, error.find("Post-Installation Batch not run: the file left by an earlier batch could not be "
                             "removed: \"" + leftover + "\".\r\n")) << error;
    EXPECT_EQ(error.size() - 4, error.rfind("\r\n\r\n"));
    DeleteFileA(leftover.c_str());

    // The same for a capture file that cannot be removed.
    std::string capture = folder_.File("ls_batch.log");
    file = CreateFileA(capture.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    log_.errorText.Clear();
    EXPECT_FALSE(RunBatch(log_, false, String(folder_.Path().c_str()), true, String("echo ran> ran.txt"), "Test Batch"));
    CloseHandle(file);
    EXPECT_FALSE(FileExists(folder_.File("ran.txt")));
    EXPECT_FALSE(FileExists(leftover));
    EXPECT_NE(std::string::npos, std::string(log_.errorText.CStr()).find("Test Batch not run"));
    DeleteFileA(capture.c_str());
}

TEST_F(BatchTest, VisibleBatchRunsInItsFolder) {
    // Not captured: the output stays out of the log; the batch still runs,
    // in its folder, with the window shown.
    EXPECT_TRUE(RunBatch(log_, false, String(folder_.Path().c_str()), false, String("cd> where.txt"), "Test Batch"));
    EXPECT_TRUE(log_.logText.IsEmpty());
    std::string where = ReadWholeFile(folder_.File("where.txt"));
    EXPECT_EQ(folder_.Path() + "\r\n", where);
    DeleteFileA(folder_.File("where.txt").c_str());
}

}  // namespace
