// Firewall exceptions against a recording firewall: what the installation
// opens for each line of the list, what it records for the uninstaller
// (only what it opened itself), what it logs, and what the undo half then
// withdraws: exactly the recorded exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FilesFixture.h"
#include "PayloadFixture.h"
#include "ScratchFolder.h"
#include "app/common/CrashReport.h"
#include "app/common/RunContext.h"
#include "app/install/Firewall.h"
#include "format/InstallerSettings.h"
#include "format/PayloadFormat.h"
#include "format/UninstallDataText.h"
#include "system/DiskFile.h"

using namespace files_test;

namespace {

// Copies by length rather than up to the first null, so the comparison sees the whole text.
std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again and the loop ends. `from` must not be empty: an empty search text is found at
// every position and the loop would not finish.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Keeps the exceptions it holds and every call that changes them (or
// connects); a call listed in `failures` returns that code and changes
// nothing.
class RecordingFirewall : public Firewall {
public:
    // Returns connectCode, unless "Connect" is listed in `failures`; that entry then wins. The
    // attempt is recorded either way.
    int Connect() override { return Call("Connect", connectCode); }
    // Recorded so that a test can see the connection closed, and closed after the last change.
    void Disconnect() override { calls.push_back("Disconnect"); }
    // Queries leave no trace in `calls`, so the expected lists hold changes and connections only.
    // The path is compared exactly, letter case included: a test that wants a program to count as
    // authorized must seed `programs` with the spelling the code under test passes.
    int IsProgramAuthorized(const String& path, bool& enabled) override {
        enabled = programs.count(Str(path)) > 0;
        return 0;
    }
    // The display name is part of the recorded text, so a key in `failures` has to carry both path
    // and name, as in "AddProgram C:\x.exe Tool". The set changes only on code 0, which lets later
    // queries see a refusal as not authorized.
    int AddProgram(const String& path, const String& name) override {
        int code = Call("AddProgram " + Str(path) + " " + Str(name));
        if (code == 0) programs.insert(Str(path));
        return code;
    }
    // Withdrawing a program that is not held also returns 0; just an entry in `failures` makes it
    // fail.
    int RemoveProgram(const String& path) override {
        int code = Call("RemoveProgram " + Str(path));
        if (code == 0) programs.erase(Str(path));
        return code;
    }
    // Port and protocol number form the key together (6 is TCP, 17 is UDP), so one port can be
    // open for one protocol and closed for the other.
    int IsPortOpen(int32 port, int32 protocol, bool& enabled) override {
        enabled = ports.count({port, protocol}) > 0;
        return 0;
    }
    int OpenPort(int32 port, int32 protocol, const String& name) override {
        int code = Call("OpenPort " + std::to_string(port) + " " + std::to_string(protocol) + " " + Str(name));
        if (code == 0) ports.insert({port, protocol});
        return code;
    }
    // Each protocol of a port is closed by its own call, which is what lets one succeed while the
    // other is refused.
    int ClosePort(int32 port, int32 protocol) override {
        int code = Call("ClosePort " + std::to_string(port) + " " + std::to_string(protocol));
        if (code == 0) ports.erase({port, protocol});
        return code;
    }

    int connectCode = 0;
    // Keyed by the full text of a call exactly as it appears in `calls`; the value is the code
    // returned each time that call is made.
    std::map<std::string, int> failures;
    std::set<std::string> programs;
    std::set<std::pair<int32, int32>> ports;
    std::vector<std::string> calls;

private:
    // The call is recorded before the failure is looked up, so refused calls appear in `calls` as
    // well.
    int Call(const std::string& call, int code = 0) {
        calls.push_back(call);
        auto failure = failures.find(call);
        return failure != failures.end() ? failure->second : code;
    }
};

// The firewall lines as the uninstaller reads them back from Uninstall.DAT.
Array<String> ReadBack(const String& firewallText) {
    // Goes through the full text of the uninstall data instead of splitting firewallText here, so
    // a firewall section that could not be read back would show. The other sections get empty
    // text, and the parse fills the arrays handed over in `parse`.
    String text = BuildUninstallDataText("", Settings(), "", firewallText);
    Array<String> fileLines, firewallLines;
    Array<FileAssociation> associations;
    Array<AutoCloseEntry> autoClose;
    StringTable strings;
    UninstallDataParse parse = {fileLines, firewallLines, associations, autoClose, strings, 0};
    ParseUninstallDataText(text, parse);
    return firewallLines;
}

// tool.exe has to be a real file on disk, because a program line whose file does not exist is
// logged and never reaches the firewall.
class FirewallTest : public testing::Test {
protected:
    void SetUp() override {
        app = scratch / "App";
        CreateDirectoryA(app.CStr(), nullptr);
        tool = scratch.MakeFile("App\\tool.exe", "MZ");
        PrepareInstallation(app, scratch / "App\\Uninstall", scratch / "Shared", 0);
    }
    // The scratch path is known only at run time, so the tables write {app} and this fills it in
    // just before use.
    std::string N(const std::string& text) const { return ReplaceAll(text, "{app}", Str(app)); }
    std::vector<std::string> N(const std::vector<std::string>& list) const {
        std::vector<std::string> out;
        for (const std::string& item : list) out.push_back(N(item));
        return out;
    }

    ScratchFolder scratch;
    String app, tool;
};

// The third field of a port line is a bit mask: 1 is TCP, 2 is UDP. With 3 and TCP open
// beforehand, only protocol 17 is opened and the record becomes "8080;Server;2;0"; with 3 and UDP
// refused, the record keeps 1. A fourth field of 1 still opens the port but leaves no record, so
// the uninstaller will not close it.
TEST_F(FirewallTest, ExceptionsOpenedAndOnlyThoseRecorded) {
    struct Case {
        const char* name;
        const char* list;
        // Port and protocol pairs open before the run; they must be neither opened again nor
        // recorded.
        std::set<std::pair<int32, int32>> openBefore;
        std::set<std::string> authorizedBefore;
        // Calls the firewall refuses, with the code it returns; the same code must turn up in the
        // log.
        std::map<std::string, int> failures;
        std::vector<std::string> calls;  // between Connect and Disconnect
        // The expected firewallText: what this run opened, less what is to stay, with program
        // paths already expanded.
        const char* recorded;
        const char* log;
    };
    const Case cases[] = {
        {"a port for both protocols",
         "8080;Server;3;0\r\n",
         {},
         {},
         {},
         {"OpenPort 8080 6 Server", "OpenPort 8080 17 Server"},
         "8080;Server;3;0\r\n",
         ""},
        {"a port that stays at uninstallation",
         "8080;Server;3;1\r\n",
         {},
         {},
         {},
         {"OpenPort 8080 6 Server", "OpenPort 8080 17 Server"},
         "",
         ""},
        {"a port already open for TCP: UDP only is recorded",
         "8080;Server;3;0\r\n",
         {{8080, 6}},
         {},
         {},
         {"OpenPort 8080 17 Server"},
         "8080;Server;2;0\r\n",
         ""},
        {"a port already open for both: nothing to record",
         "8080;Server;3;0\r\n",
         {{8080, 6}, {8080, 17}},
         {},
         {},
         {},
         "",
         ""},
        {"a protocol refused: the other one is recorded",
         "8080;Server;3;0\r\n",
         {},
         {},
         {{"OpenPort 8080 17 Server", 13}},
         {"OpenPort 8080 6 Server", "OpenPort 8080 17 Server"},
         "8080;Server;1;0\r\n",
         "Failed to open firewall port 8080, code 13\r\n"},
        {"a port without protocols",
         "8080;Server;0;0\r\n",
         {},
         {},
         {},
         {},
         "",
         ""},
        {"a program, recorded with its path expanded",
         "%InstallDir%\\tool.exe;Tool;0;0\r\n",
         {},
         {},
         {},
         {"AddProgram {app}\\tool.exe Tool"},
         "{app}\\tool.exe;Tool;0;0\r\n",
         ""},
        {"a program already authorized is not recorded",
         "%InstallDir%\\tool.exe;Tool;0;0\r\n",
         {},
         {"{app}\\tool.exe"},
         {},
         {},
         "",
         ""},
        {"a program that does not exist",
         "%InstallDir%\\missing.exe;Missing;0;0\r\n",
         {},
         {},
         {},
         {},
         "",
         "Failed to add firewall exception for \"{app}\\missing.exe\": file does not exist\r\n"},
        {"a program the firewall refuses",
         "%InstallDir%\\tool.exe;Tool;0;0\r\n",
         {},
         {},
         {{"AddProgram {app}\\tool.exe Tool", 13}},
         {"AddProgram {app}\\tool.exe Tool"},
         "",
         "Failed to add firewall exception for \"{app}\\tool.exe\", code 13\r\n"},
        {"a last line without a line break counts",
         "9000;A;1;0\r\n9001;B;2;0",
         {},
         {},
         {},
         {"OpenPort 9000 6 A", "OpenPort 9001 17 B"},
         "9000;A;1;0\r\n9001;B;2;0\r\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty log and an empty record text, which a new run brings. The list
        // must be set after this call, since the settings are made anew too.
        PrepareInstallation(app, scratch / "App\\Uninstall", scratch / "Shared", 0);
        Settings().firewallList = c.list;
        RecordingFirewall firewall;
        firewall.ports = c.openBefore;
        for (const std::string& program : c.authorizedBefore) firewall.programs.insert(N(program));
        // The keys are expanded like the expected calls, because they are matched against text
        // that holds the real path.
        for (const auto& failure : c.failures) firewall.failures[N(failure.first)] = failure.second;
        AddFirewallExceptions(CurrentRun(), firewall);

        // The connection is opened and closed in each case, even when no line leads to a change,
        // as for a port without protocols.
        std::vector<std::string> expected = {"Connect"};
        for (const std::string& call : N(c.calls)) expected.push_back(call);
        expected.push_back("Disconnect");
        EXPECT_EQ(expected, firewall.calls);
        EXPECT_EQ(N(c.recorded), Str(CurrentRun().uninstallData.firewallText));
        EXPECT_EQ(N(c.log), LogText());
        // A refused exception goes to the log alone; it does not count as an error of the
        // installation.
        EXPECT_EQ("", ErrorText());
    }
}

// Two lines in the list, yet one message: the failed connection ends the step before any line is
// looked at. There is no Disconnect either, since nothing was connected.
TEST_F(FirewallTest, NoConnectionLogsAndStops) {
    Settings().firewallList = "8080;Server;3;0\r\n%InstallDir%\\tool.exe;Tool;0;0\r\n";
    RecordingFirewall firewall;
    firewall.connectCode = 2;
    AddFirewallExceptions(CurrentRun(), firewall);
    EXPECT_EQ(std::vector<std::string>{"Connect"}, firewall.calls);
    EXPECT_EQ("Failed to connect to the firewall service: code 2\r\n", LogText());
    EXPECT_EQ("", Str(CurrentRun().uninstallData.firewallText));

    // Nor does the undo half act without a connection: every line stays.
    Array<String> lines, left;
    // The same firewall object is used again, so `calls` ends up with the "Connect" of both
    // halves.
    lines.Append("8080;Server;3;0");
    RemoveFirewallExceptions(lines, firewall, left);
    ASSERT_EQ(1, left.Count());
    EXPECT_EQ("8080;Server;3;0", Str(left[0]));
    EXPECT_EQ((std::vector<std::string>{"Connect", "Connect"}), firewall.calls);
}

// Three fields, five fields, and an empty line between two good ones: each is reported as corrupt
// instead of being skipped. The undo half differs, as it passes over such a line.
TEST_F(FirewallTest, LineWithoutFourFieldsIsCorrupt) {
    for (const char* list : {"8080;Server;3\r\n", "8080;Server;3;0;x\r\n", "9000;A;1;0\r\n\r\n9001;B;1;0\r\n"}) {
        SCOPED_TRACE(list);
        Settings().firewallList = list;
        RecordingFirewall firewall;
        EXPECT_EQ(int(kCorruptFirewallLine), fixture::CorruptCodeOf([&] { AddFirewallExceptions(CurrentRun(), firewall); }));
    }
}

// A reinstallation rewrites Uninstall.DAT from its own run: the exceptions
// the earlier run opened stay recorded where this run's list names them
// again, those this run finds open already included. The others are left
// for the commit to take over. A first installation takes nothing from a
// file that lies there.
TEST_F(FirewallTest, ReinstallKeepsTheEarlierRunsRecordsOfWhatItListsAgain) {
    const std::string earlier = N("7000;Old;1;0\r\n{app}\\old.exe;Old;0;0\r\n8080;Server;1;0\r\n");
    const std::string kept = "8080;Server;1;0\r\n";
    CreateDirectoryA((app + "\\Uninstall").CStr(), nullptr);
    struct Case {
        const char* name;
        bool reinstall;
        const char* list;
        std::string recorded;
    } cases[] = {
        {"reinstall", true, "8080;Server;3;0\r\n", kept + "8080;Server;2;0\r\n"},
        {"reinstall naming the program again", true, "%InstallDir%\\old.exe;Old;0;0\r\n",
         N("{app}\\old.exe;Old;0;0\r\n")},
        {"reinstall without a list", true, "", ""},
        {"first installation", false, "8080;Server;3;0\r\n", "8080;Server;2;0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareInstallation(app, scratch / "App\\Uninstall", scratch / "Shared", 0);
        Settings().firewallList = c.list;
        CurrentRun().choices.reinstall = c.reinstall;
        const String data = CurrentRun().UninstallDataPath();
        ASSERT_EQ(FileErrorCode::Success,
                  WriteFileFromString(data, BuildUninstallDataText("C:\\x\r\n", Settings(), "", earlier.c_str())));
        RecordingFirewall firewall;
        firewall.ports = {{7000, 6}, {8080, 6}};
        AddFirewallExceptions(CurrentRun(), firewall);
        EXPECT_EQ(c.recorded, Str(CurrentRun().uninstallData.firewallText));
        std::vector<std::string> lines;
        for (const String& line : ReadBack(CurrentRun().uninstallData.firewallText)) lines.push_back(Str(line));
        EXPECT_EQ(std::count(c.recorded.begin(), c.recorded.end(), '\n'), static_cast<long>(lines.size()));
    }
}

// A firewall whose components crash on the second exception.
class CrashingFirewall : public RecordingFirewall {
public:
    int AddProgram(const String&, const String&) override {
        *static_cast<volatile int*>(nullptr) = 1;
        return 0;
    }
};

int NoReport(const CrashRecord&) {
    ADD_FAILURE() << "a crash on the firewall's thread reached the crash report";
    return 1;
}

// A crash in the firewall's components ends the step alone, silently; what
// was opened and recorded before it stays recorded, and the run goes on.
TEST_F(FirewallTest, CrashInTheFirewallEndsTheStepSilently) {
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(nullptr);
    SetCrashHandler(NoReport);
    Settings().firewallList = "8080;Server;1;0\r\n%InstallDir%\\tool.exe;Tool;0;0\r\n9090;After;1;0\r\n";
    CrashingFirewall firewall;
    AddFirewallExceptions(CurrentRun(), firewall);
    SetCrashHandler(nullptr);
    SetUnhandledExceptionFilter(previous);
    EXPECT_EQ("8080;Server;1;0\r\n", Str(CurrentRun().uninstallData.firewallText));
    EXPECT_EQ("", LogText());
    EXPECT_EQ("", ErrorText());
    EXPECT_EQ((std::set<std::pair<int32, int32>>{{8080, 6}}), firewall.ports);
}

// The installation's record read back from Uninstall.DAT: the undo half
// withdraws exactly what the installation opened, and nothing of what was
// there before it.
TEST_F(FirewallTest, UndoWithdrawsExactlyWhatWasRecorded) {
    // TCP 8080 and other.exe are there beforehand, and 9090 is marked to stay. That leaves two
    // records: "8080;Server;2;0" and the line of tool.exe.
    Settings().firewallList =
        "8080;Server;3;0\r\n"
        "9090;Kept;3;1\r\n"
        "%InstallDir%\\tool.exe;Tool;0;0\r\n"
        "%InstallDir%\\other.exe;Other;0;0\r\n";
    const String other = scratch.MakeFile("App\\other.exe", "MZ");
    RecordingFirewall firewall;
    firewall.ports = {{8080, 6}};
    firewall.programs = {Str(other)};
    AddFirewallExceptions(CurrentRun(), firewall);

    const Array<String> lines = ReadBack(CurrentRun().uninstallData.firewallText);
    ASSERT_EQ(2, lines.Count());
    // Drops the calls of the installing half, so the next comparison covers the undo half alone.
    firewall.calls.clear();
    Array<String> left;
    RemoveFirewallExceptions(lines, firewall, left);
    EXPECT_EQ(N(std::vector<std::string>{"Connect", "ClosePort 8080 17", "RemoveProgram {app}\\tool.exe",
                                         "Disconnect"}),
              firewall.calls);
    EXPECT_EQ(0, left.Count());
    // What was there before and what stays at uninstallation is still there.
    EXPECT_EQ((std::set<std::pair<int32, int32>>{{8080, 6}, {9090, 6}, {9090, 17}}), firewall.ports);
    EXPECT_EQ(std::set<std::string>{Str(other)}, firewall.programs);
}

// For port 8080, protocol 6 closes and 17 answers 14, so the line comes back in `left` with its
// mask cut from 3 to 2. The two-field line is neither acted on nor kept. The program line is
// refused and comes back unchanged. A failure does not end the loop, as the calls after it show.
TEST_F(FirewallTest, UndoKeepsWhatCouldNotBeWithdrawn) {
    Array<String> lines, left;
    lines.Append("8080;Server;3;0");
    lines.Append("8080;Server");
    lines.Append(N("{app}\\tool.exe;Tool;0;0").c_str());
    RecordingFirewall firewall;
    firewall.ports = {{8080, 6}, {8080, 17}};
    firewall.programs = {Str(tool)};
    firewall.failures = {{"ClosePort 8080 17", 14}, {N("RemoveProgram {app}\\tool.exe"), 14}};
    RemoveFirewallExceptions(lines, firewall, left);
    EXPECT_EQ(N(std::vector<std::string>{"Connect", "ClosePort 8080 6", "ClosePort 8080 17",
                                         "RemoveProgram {app}\\tool.exe", "Disconnect"}),
              firewall.calls)
        << "the line without four fields is skipped";
    ASSERT_EQ(2, left.Count());
    EXPECT_EQ("8080;Server;2;0", Str(left[0])) << "only the protocol still open";
    EXPECT_EQ(N("{app}\\tool.exe;Tool;0;0"), Str(left[1]));
}

}  // namespace

namespace {

// The system's firewall through its COM objects, on a port no one uses:
// every answer is one of the documented codes, and what it opens it closes
// again. (Wine's firewall objects report every port as open already.)
TEST(SystemFirewallTest, OpensAndClosesAPortOfItsOwn) {
    Firewall& firewall = SystemFirewall();
    const int connected = firewall.Connect();
    // A machine without the service cannot answer the rest, so the test is skipped rather than
    // failed.
    if (connected != 0) GTEST_SKIP() << "no firewall service: code " << connected;
    const int32 port = 47913;
    bool enabled = true;
    EXPECT_EQ(0, firewall.IsPortOpen(port, Firewall::Udp, enabled));
    // Remembered because an exception that was there before the test must not be closed by it.
    const bool openBefore = enabled;
    const int opened = firewall.OpenPort(port, Firewall::Udp, "Lanthorn firewall test");
    EXPECT_TRUE(opened == 0 || opened == Firewall::AddRefused) << opened;
    EXPECT_EQ(0, firewall.IsPortOpen(port, Firewall::Udp, enabled));
    // An opening that reported success must be visible in the next query; after a refusal either
    // answer is accepted.
    EXPECT_TRUE(enabled || opened != 0);
    if (!openBefore) {
        EXPECT_EQ(0, firewall.ClosePort(port, Firewall::Udp));
        EXPECT_EQ(0, firewall.IsPortOpen(port, Firewall::Udp, enabled));
        EXPECT_FALSE(enabled);
    }
    // Starts as the opposite of the expected answer, so a query that left it unset would be
    // noticed.
    bool authorized = true;
    EXPECT_EQ(0, firewall.IsProgramAuthorized("C:\\lanthorn-no-such-folder\\tool.exe", authorized));
    EXPECT_FALSE(authorized);
    // Withdrawing a program that was never authorized counts as success, so an undo can be
    // repeated.
    EXPECT_EQ(0, firewall.RemoveProgram("C:\\lanthorn-no-such-folder\\tool.exe"));
    EXPECT_EQ(Firewall::NoPath, firewall.AddProgram("", "Name"));
    firewall.Disconnect();
    // Once disconnected, a call must answer with its own code instead of using objects already
    // given up.
    EXPECT_EQ(Firewall::NotConnected, firewall.ClosePort(port, Firewall::Udp));
}

}  // namespace
