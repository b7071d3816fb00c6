// The front end's decisions, run in the test process over settings made
// here: the checks that refuse the installation, the master product, the
// previous installation and the reinstall question, the directory from the
// command line, the registry or the page with its rules, the space the
// files need and the Start-menu folder. Message boxes are answered by a
// watcher thread that records their texts. The string table holds "S<n>"
// texts (with the conversions of the real texts), so each box shows which
// string it came from.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "app/WindowsTestSupport.h"
#include "app/frontend/AdministratorRights.h"
#include "app/frontend/InstallSpace.h"
#include "app/common/ProgramHandles.h"
#include "app/frontend/Wizard.h"
#include "app/frontend/WizardPages.h"
#include "app/program/Startup.h"
#include "core/TextFormat.h"
#include "format/InstallerSettings.h"
#include "resources/ResourceIds.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/Windows.h"
#include "support/TestRun.h"

namespace {

using testsupport::RunningUnderWine;
using testsupport::TemporaryFolder;

// ---------------------------------------------------------------------------
// Answers the message boxes of this process from a queue (OK when it is
// empty) and records caption and text of each. Goes through the wizard's
// pages as well: each gets Next unless an answer was queued for its title,
// and each is recorded with the text of its folder edit.

struct Box {
    // Both texts are read through fixed buffers, 511 and 4095 characters at most. A box that shows
    // no text within the watcher's wait is recorded with an empty one.
    std::string caption;
    std::string text;
};

// A snapshot of a page at the moment the watcher finds it, before it types, ticks or presses
// anything. The fields therefore show what the wizard put there. A page seen a second time gets a
// second entry.
struct Page {
    std::string caption;
    std::string folder;  // the folder edit's text as the page showed it
    bool back;           // the page offered Back
    bool box;            // the Start-menu page offered its box, ticked or not
    bool ticked;
};

// What the user does on a page: Next, Back or Cancel, after typing `folder`
// (when not empty) into the folder edit, and ticking the Start-menu page's
// box with `tick`.
enum Action { Cancel, Next, Back };
// The caption is the key that ties an answer to a page. The first answer in the queue waits until
// a page with that caption comes, and pages before it get plain Next. With one answer queued for
// "S24", the greeting "S65" is passed with Next and the answer stays for the directory page.
struct PageAnswer {
    std::string caption;
    Action action;
    std::string folder;
    bool tick = false;
};

// The toolchain's threads are Windows threads without std::mutex.
class Lock {
public:
    // Holds the section for the life of the object, so each way out of a scope releases it. In a
    // method that returns a vector the copy is made before the destructor runs, so the copy too is
    // made under the lock.
    explicit Lock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~Lock() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION& section_;
};

// The front end blocks the test's thread while a page or box is up, so the answers have to come
// from a second thread. That thread looks for dialogs of this process, records them and posts
// button clicks. The test's thread fills the queues before a run and reads the records after it.
// Queues and records live as long as the watcher: a second SetUp in the same test clears neither.
class BoxWatcher {
public:
    // The section has to exist before the thread starts, since the loop takes it for the first
    // window it finds. The other members have their initial values by then, because they are set
    // before the constructor's body runs.
    BoxWatcher() {
        InitializeCriticalSection(&section_);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    // The loop sees the flag when it next comes round. A single round can sleep through 250 steps
    // of 20 ms for a box's text and 200 for its closing, nominally 9 seconds, which is why the
    // wait allows 10. The section is deleted last because the loop uses it.
    ~BoxWatcher() {
        stop_ = true;
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        DeleteCriticalSection(&section_);
    }
    // Answers for the next boxes, in order.
    void Answer(std::initializer_list<int> answers) {
        Lock lock(section_);
        // Answers are appended, so several calls build one script. One is taken for each message
        // box, whatever its caption; an answer left over would go to the first box of the next run
        // in the same test.
        answers_.insert(answers_.end(), answers.begin(), answers.end());
    }
    // Returns a copy, which the test can go through without the lock while the watcher goes on
    // recording.
    std::vector<Box> Boxes() {
        Lock lock(section_);
        return boxes_;
    }
    void AnswerPages(std::initializer_list<PageAnswer> answers) {
        Lock lock(section_);
        // The order matters: just the first entry is compared with a page's caption, so an entry
        // for a page that does not come holds back those behind it.
        pageAnswers_.insert(pageAnswers_.end(), answers.begin(), answers.end());
    }
    std::vector<Page> Pages() {
        Lock lock(section_);
        return pages_;
    }

private:
    // Stops at the first visible dialog of this process. "#32770" is the system's window class for
    // dialogs, and both pages and message boxes have it. EnumWindows goes from the top window
    // down, so a question shown over a page is found before the page beneath it.
    static BOOL CALLBACK Find(HWND window, LPARAM parameter) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        char className[64] = "";
        GetClassNameA(window, className, sizeof(className));
        if (pid == GetCurrentProcessId() && IsWindowVisible(window) && strcmp(className, "#32770") == 0) {
            *reinterpret_cast<HWND*>(parameter) = window;
            return FALSE;
        }
        return TRUE;
    }
    static DWORD WINAPI Run(void* self) {
        static_cast<BoxWatcher*>(self)->Loop();
        return 0;
    }
    void Loop() {
        while (!stop_) {
            HWND box = nullptr;
            EnumWindows(Find, reinterpret_cast<LPARAM>(&box));
            if (!box) {
                Sleep(20);
                continue;
            }
            // Tells the two kinds of dialog apart: a page has the Next button, a message box has
            // the text control with the id 0xFFFF. The page is handled to its end in AnswerPage,
            // so the loop just starts again.
            if (GetDlgItem(box, IDC_NEXT) && !GetDlgItem(box, 0xFFFF)) {
                AnswerPage(box);
                continue;
            }
            // A box is read once its set-up gave it its text (every box the
            // front end shows has one).
            char caption[512] = "", text[4096] = "";
            for (int i = 0; i < 250 && IsWindow(box); ++i) {
                GetWindowTextA(box, caption, sizeof(caption));
                GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
                if (text[0]) break;
                Sleep(20);
            }
            // Without a queued answer: Yes where the box asks, else OK.
            int answer = GetDlgItem(box, IDYES) ? IDYES : IDOK;
            {
                // The box is recorded before its button is pressed. Since the front end can go on
                // only after the press, a test that reads Boxes() after Run() finds each answered
                // box in the list.
                Lock lock(section_);
                boxes_.push_back({caption, text});
                if (!answers_.empty()) {
                    answer = answers_.front();
                    answers_.pop_front();
                }
            }
            // Posted rather than sent, so the watcher does not wait inside the box's handler,
            // which may lead straight to the next dialog.
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
            // Waits up to about 4 seconds for the box to go. Without this the next round could
            // find the same box again, record it twice and use up an answer meant for another.
            for (int i = 0; i < 200 && IsWindow(box); ++i) Sleep(20);
        }
    }

    // A control that exists but is hidden counts as not offered, and so does one the page does not
    // have. This is how a test sees that Back or the Start-menu box is withheld.
    static bool Shown(HWND page, int id) {
        HWND control = GetDlgItem(page, id);
        return control && IsWindowVisible(control);
    }
    // A message box of this process (a window with the box's text
    // control) is up.
    static BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
        // Goes by the text control and not by the window class, since the page waiting underneath
        // is a visible dialog of the same class and would match.
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(window) && GetDlgItem(window, 0xFFFF)) {
            *reinterpret_cast<bool*>(parameter) = true;
            return FALSE;
        }
        return TRUE;
    }
    static bool BoxShown() {
        bool shown = false;
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&shown));
        return shown;
    }

    // Keeps a fixed order: read the page, record it, choose the answer, type, tick, then press the
    // button. Recording comes first so that the typed text shows up in the entry of the next visit
    // and not in this one.
    void AnswerPage(HWND page) {
        char caption[512] = "", folder[1024] = "";
        GetWindowTextA(page, caption, sizeof(caption));
        GetDlgItemTextA(page, IDC_FOLDER_EDIT, folder, sizeof(folder));
        // The answer for a page nobody queued anything for: Next with the page's contents left
        // alone. It lets a test script just the pages it cares about.
        PageAnswer answer = {caption, Next, ""};
        {
            Lock lock(section_);
            // A page without a folder edit is recorded with an empty folder, and one without the
            // Start-menu box as neither offering nor ticking it.
            pages_.push_back({caption, folder, Shown(page, IDC_BACK), Shown(page, IDC_NO_START_MENU),
                              IsDlgButtonChecked(page, IDC_NO_START_MENU) == BST_CHECKED});
            // Compares the contents of the captions. Where two pages share a caption, as the first
            // licence page and a licence text share "S44", the answer goes to the one shown first.
            if (!pageAnswers_.empty() && pageAnswers_.front().caption == caption) {
                answer = pageAnswers_.front();
                pageAnswers_.pop_front();
            }
            // A page that keeps coming back: end the run, not the suite.
            repeats_ = caption == lastPage_ ? repeats_ + 1 : 0;
            lastPage_ = caption;
            // The first sight of a caption counts 0, so the 21st in a row reaches 20 and is
            // cancelled whatever answer was queued. A refused folder with plain Next queued would
            // otherwise bring its page back for ever. Different pages with one caption count as
            // repeats as well.
            if (repeats_ >= 20) answer.action = Cancel;
        }
        // An empty folder means "type nothing", so an answer cannot clear the edit; the text the
        // page came with stays.
        if (!answer.folder.empty()) SetDlgItemTextA(page, IDC_FOLDER_EDIT, answer.folder.c_str());
        if (answer.tick) {
            // CheckDlgButton changes the mark without telling the page. The click notice is posted
            // as well, so that the page's own handler runs, and it is handled before the button
            // press because messages posted to one window keep their order.
            CheckDlgButton(page, IDC_NO_START_MENU, BST_CHECKED);
            PostMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_NO_START_MENU, BN_CLICKED), 0);
        }
        const int button = answer.action == Next ? IDC_NEXT : answer.action == Back ? IDC_BACK : IDC_CANCEL;
        // Posted, so the watcher is free when the press leads to a question. The wait after it,
        // about 4 seconds at most, ends when the page is destroyed or hidden or when a message box
        // is up; the main loop then answers that box and may meet the same page again.
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        // The page goes, or a question comes over it.
        for (int i = 0; i < 200 && IsWindow(page) && IsWindowVisible(page) && !BoxShown(); ++i) Sleep(20);
    }

    HANDLE thread_ = nullptr;
    // Set by the test's thread in the destructor and read by the loop without the lock, hence
    // atomic.
    std::atomic<bool> stop_{false};
    // Guards the two queues and the two records, which both threads use.
    CRITICAL_SECTION section_;
    std::deque<int> answers_;
    std::vector<Box> boxes_;
    std::deque<PageAnswer> pageAnswers_;
    std::vector<Page> pages_;
    // Caption of the page answered last, kept to count repeats. It is used by the watcher's thread
    // alone and carries over from one run to the next.
    std::string lastPage_;
    int repeats_ = 0;
};

// ---------------------------------------------------------------------------
// Registry keys made by a test and removed afterwards.

const char kProduct[] = "Lanthorn Wizard Test";
const char kMaster[] = "Lanthorn Wizard Test Master";
// Used below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER alike, so RemoveKeys deletes it from both.
const char kValueKey[] = "Software\\Lanthorn Wizard Test";

std::string UninstallKey(const char* name) { return std::string(UninstallKeyPath) + "\\" + name; }

// Creates the key with any missing parents. The assertion leaves just this helper when the key
// cannot be made: the failure is recorded, but the calling test goes on.
void SetValue(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr));
    // The size of a REG_SZ value includes the closing zero: "2.0" is written as 4 bytes.
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

// Can be called at any time: deleting a key that does not exist fails, and the results are not
// looked at. SetUp relies on this to start clean even when an earlier run left keys behind.
void RemoveKeys() {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey(kProduct).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey(kMaster).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kValueKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, kValueKey);
}

bool FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // The comparison has to come first: the failure value has all its bits set, the directory bit
    // among them, so a missing path would pass for a folder. A plain file of that name gives
    // false.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder below the test's temporary folder, removed with what the
// wizard made inside it.
void RemoveFolderTree(const std::string& path) {
    // Works from the inside out, because RemoveDirectory takes only an empty folder. Errors are
    // passed over; a path that does not exist finds nothing and is left at that.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Without this the search would go into the folder itself and its parent, and the
            // recursion would leave the tree it was given.
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolderTree(child);
            } else {
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        // The search handle keeps the folder in use, so it is closed before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

// Takes the length from the String, so the comparison covers the whole text.
std::string Str(const String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

// ---------------------------------------------------------------------------

// The window that owns the pages, as the background window does in the
// program: when a page ends, the system activates its owner (without one it
// looks for another program's window, which under Wine costs seconds).
HWND PageOwner() {
    // Made at the first call and kept until the process ends, so all tests share one owner. It is
    // a visible window of one pixel, since it has to be one the system can activate; the
    // tool-window style keeps it off the taskbar.
    static HWND owner = CreateWindowExA(WS_EX_TOOLWINDOW, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, nullptr,
                                        nullptr, GetModuleHandleA(nullptr), nullptr);
    return owner;
}

// Each test sets up a scene in the settings, options, registry and the answer queues, calls Run()
// and reads run->choices and the watcher's records. Many tests call SetUp again for a further
// scene. That renews settings, options, keys and file sizes, but not the temporary folder or the
// watcher, so folders made earlier are still there and box and page counts are compared with a
// count taken before the run.
class WizardTest : public testing::Test {
protected:
    // The keys are removed and the settings replaced before anything is filled in, which makes the
    // method fit to be called repeatedly within one test. Changes a test wants must therefore come
    // after the call.
    void SetUp() override {
        Handles().backgroundWindow = PageOwner();
        RemoveKeys();
        Settings() = InstallerSettings();
        options = CommandLineOptions();
        run = &test_support::NewRun(options);
        // The two sizes are appended below, so a repeated SetUp would otherwise add them again.
        fileSizes.Clear();
        InstallerSettings& s = Settings();
        s.productName = kProduct;
        s.productVersion = "3.0";
        s.uninstallKeyName = kProduct;
        s.startMenuFolder = "Vendor\\Product";
        // No Ask flag is set, so neither the directory page nor the Start-menu page comes up
        // unless a test adds it.
        s.flags = SettingsFlag::CreateUninstaller;
        // One language, so its index is 0, the column each strings.Set in these tests writes to.
        s.strings.languageNames.Append(String("English"));
        // "S<n>" with the conversions the real texts carry.
        for (int32 n = 0; n < kStringRowCount; ++n) s.strings.Set(StringRow(n), 0, String::Format("S%d", n));
        // Most tests end a page with Cancel only to end the run: without
        // the question (the test of the question turns it on).
        s.wizardSwitches = WizardSwitch::Defaults & ~WizardSwitch::ConfirmCancel;
        // These replace texts the loop has just written and so have to follow it. The number stays
        // that of the row and the conversions match the arguments: a missing drive Q gives "S16
        // Q".
        s.strings.Set(StringRow::RequiredProductMissing, 0, "S12 %s");
        s.strings.Set(StringRow::DriveMissing, 0, "S16 %c");
        s.strings.Set(StringRow::SpecialFolderRefused, 0, "S18 %s");
        s.strings.Set(StringRow::NotEnoughSpace, 0, "S19 %s %c %s");
        s.strings.Set(StringRow::ConfirmExistingFolder, 0, "S22 %s");
        s.strings.Set(StringRow::ConfirmNewFolder, 0, "S23 %s");
        s.strings.Set(StringRow::UnsupportedSystem, 0, "S61 %s");
        s.strings.Set(StringRow::FolderNotWritable, 0, "S73 %s");
        // The folder is just named here, not made, so a test can tell from its existence whether a
        // run created it.
        s.defaultDirectory = String(folder.File("Default").c_str());
        // One size below a cluster and one above: with clusters of 4096 bytes the two take 4096
        // and 8192.
        fileSizes.Append(1);
        fileSizes.Append(5000);
    }
    // The settings are one object for the whole process, so they are put back for the tests that
    // follow. The keys go as well, even when an assertion ended the test early.
    void TearDown() override {
        RemoveKeys();
        RemoveFolderTree(folder.Path());
        Settings() = InstallerSettings();
    }

    // A new run over the settings and options as the test left them.
    bool Run() {
        // Each run gets its own context, so nothing chosen in an earlier run can reach this one.
        // The result is true when the front end lets the installation go on and false when it was
        // refused or cancelled.
        run = &test_support::NewRun(options);
        return RunFrontEnd(*run, Settings().flags, fileSizes);
    }
    // No first licence and read-me pages: the greeting and the pages a test
    // asks for.
    void OnlyTheGreeting() {
        // A blank text makes the wizard skip its page. Tests that count pages or script each of
        // them use this; otherwise "S44" and "S50" would come between the greeting and the page of
        // interest.
        Settings().strings.Set(StringRow::FirstLicensePage, 0, "");
        Settings().strings.Set(StringRow::FirstReadmePage, 0, "");
    }
    // Errors are shown by default so that a refusal leaves a box whose text can be compared.
    // Without that flag a refusal shows in most tests just as a false result.
    void Automatic(bool showErrors = true) {
        options.automatic = true;
        if (showErrors) Settings().flags |= SettingsFlag::ShowErrorsInAutomaticMode;
    }
    // Covers the whole test, including runs before a repeated SetUp. For the latest run look at
    // the last element or at the growth of the list.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const Box& box : watcher.Boxes()) texts.push_back(box.text);
        return texts;
    }
    std::string InstallDirectory() { return Str(run->choices.installationFolder); }
    // Writes the registry side alone. The folder is left to the caller, because several tests need
    // a key whose folder is missing or unusable.
    void MakePreviousInstallation(const std::string& location, const std::string& version) {
        SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kProduct), "InstallLocation", location);
        SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kProduct), "DisplayVersion", version);
    }

    TemporaryFolder folder{"lanthorn-wizard-"};
    CommandLineOptions options;
    // The last run: its choices are what a test reads after Run().
    RunContext* run = nullptr;
    ValueArray<int32> fileSizes;
    // Declared last and so destroyed first: the watcher's thread has ended before the folder and
    // the options go.
    BoxWatcher watcher;
};

TEST_F(WizardTest, ExcludedSystemIsRefusedWithItsDescription) {
    // The mask holds just the bit of the system the test runs on, so the refusal comes on any
    // Windows or Wine without a fixed version in the test.
    Settings().excludedSystems = GetOsFamilyBit();
    EXPECT_FALSE(Run());
    std::string expected = "S61 " + Str(DescribeOs(OmitServicePack | ShortForm));
    EXPECT_EQ(std::vector<std::string>{expected}, Texts());

    // Every other system excluded: this one runs.
    SetUp();
    Settings().excludedSystems = 0x1FFF & ~GetOsFamilyBit();
    Automatic();
    EXPECT_TRUE(Run());
}

TEST_F(WizardTest, ProductNameIsNeverReadAsFormat) {
    // The name carries conversions of its own while the text has one for the system's description.
    // If the name were put in before the text was formatted, its %s would swallow that
    // description. The expected text has the name letter for letter and the description in the
    // place of the text's own %s.
    Settings().productName = "Tool %s%d%n";
    Settings().strings.Set(StringRow::UnsupportedSystem, 0, "<product> cannot run on %s.");
    Settings().excludedSystems = GetOsFamilyBit();
    EXPECT_FALSE(Run());
    std::string expected = "Tool %s%d%n cannot run on " + Str(DescribeOs(OmitServicePack | ShortForm)) + ".";
    EXPECT_EQ(std::vector<std::string>{expected}, Texts());
}

TEST_F(WizardTest, AdministratorRequirementPassesForAnAdministrator) {
    if (!IsUserAdministrator()) GTEST_SKIP() << "the test does not run with administrator rights";
    // Each of these requirement values has to let an administrator through. The value is printed
    // as an int because a byte would come out as a character.
    for (byte requirement : {1, 2, 3}) {
        SetUp();
        Automatic();
        Settings().adminRequirement = requirement;
        EXPECT_TRUE(Run()) << int(requirement);
    }
    EXPECT_TRUE(Texts().empty());
}

TEST_F(WizardTest, MasterProductMustBeRegistered) {
    // Each row says what the master product's uninstall key holds. Either of the two uninstall
    // commands makes it registered. A default directory of "<master>", in any letter case, needs
    // the install location too, since that is where the directory comes from.
    struct Case {
        const char* name;
        bool uninstallString;
        bool quietUninstallString;
        bool location;
        // Null leaves the fixture's own default directory in place, and the resulting folder is
        // then not compared.
        const char* defaultDirectory;
        bool accepted;
    } cases[] = {
        {"not registered", false, false, false, nullptr, false},
        {"key without uninstall command", false, false, true, nullptr, false},
        {"uninstall command", true, false, true, nullptr, true},
        {"quiet uninstall command only", false, true, false, nullptr, true},
        {"<master> without location", true, false, false, "<master>", false},
        {"<Master> with location", true, false, true, "<Master>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Automatic();
        InstallerSettings& s = Settings();
        s.flags |= SettingsFlag::RequireMasterProduct;
        s.masterProductName = kMaster;
        if (c.defaultDirectory) s.defaultDirectory = c.defaultDirectory;
        // The folder is really made, so a location value in these rows names an existing folder
        // and a refusal has another cause.
        std::string masterFolder = folder.File("Master");
        CreateDirectoryA(masterFolder.c_str(), nullptr);
        if (c.uninstallString) SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kMaster), "UninstallString", "x.exe");
        if (c.quietUninstallString) SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kMaster), "QuietUninstallString", "x");
        if (c.location) SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kMaster), "InstallLocation", masterFolder);
        // Gives the row without a command a display name too: an entry with a name and a folder
        // but no way to uninstall is still refused.
        if (!c.uninstallString && !c.quietUninstallString && c.location)
            SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kMaster), "DisplayName", kMaster);
        // The watcher keeps the boxes of earlier rows. The first two rows are refused, so the
        // third starts from 2 and, being accepted, must leave 2.
        size_t before = watcher.Boxes().size();
        EXPECT_EQ(c.accepted, Run());
        std::vector<Box> boxes = watcher.Boxes();
        if (c.accepted) {
            EXPECT_EQ(before, boxes.size());
            if (c.defaultDirectory) {
                EXPECT_EQ(masterFolder, InstallDirectory());
            }
        } else {
            ASSERT_EQ(before + 1, boxes.size());
            EXPECT_EQ(std::string("S12 ") + kMaster, boxes.back().text);
        }
        RemoveKeys();
    }
}

TEST_F(WizardTest, PreviousInstallationIsReinstalledInItsFolder) {
    std::string previous = folder.File("Previous");
    CreateDirectoryA(previous.c_str(), nullptr);
    MakePreviousInstallation(previous, "2.0");
    SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kProduct), "ProductStartMenu", "Old\\Menu");
    SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kProduct), "SharedFiles", "a.dll");
    SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kProduct), "ProductFonts", "\"Face\" \"face.ttf\" ");
    Automatic();
    // With the comparison on, 2.0 against 3.0 would count as an upgrade if the question were
    // asked. That makes the missing upgrade below a result of automatic mode and not of the
    // versions.
    Settings().flags |= SettingsFlag::CompareVersionsOnReinstall;
    Settings().uninstallSubdir = "Uninstall";
    // Names a different folder on purpose: the previous installation's folder wins over the
    // command line, and the folder named here must not even be created.
    options.installDirectory = folder.File("FromCommandLine").c_str();

    ASSERT_TRUE(Run());
    EXPECT_TRUE(run->choices.previousFound);
    EXPECT_TRUE(run->choices.reinstall);
    // Automatic mode asks no question, so the run is no upgrade.
    EXPECT_FALSE(run->choices.upgrade);
    EXPECT_EQ("2.0", Str(run->choices.existingVersion));
    EXPECT_EQ("a.dll", Str(run->choices.previousSharedFiles));
    EXPECT_EQ("\"Face\" \"face.ttf\" ", Str(run->choices.previousFonts));
    EXPECT_EQ(previous, InstallDirectory());
    EXPECT_EQ("Old\\Menu", Str(run->choices.startMenuFolder));
    EXPECT_EQ(previous + "\\Uninstall", Str(run->choices.uninstallFolder));
    EXPECT_FALSE(FolderExists(folder.File("FromCommandLine")));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(WizardTest, PreviousInstallationNeedsAnExistingFolder) {
    // The key is complete, but its folder is not made. The run then behaves as on a first
    // installation, with the default folder and the default Start-menu folder.
    MakePreviousInstallation(folder.File("Gone"), "2.0");
    Automatic();
    ASSERT_TRUE(Run());
    EXPECT_FALSE(run->choices.previousFound);
    EXPECT_FALSE(run->choices.reinstall);
    EXPECT_EQ(folder.File("Default"), InstallDirectory());
    EXPECT_EQ("Vendor\\Product", Str(run->choices.startMenuFolder));

    // Without CreateUninstaller nothing is looked up.
    SetUp();
    std::string previous = folder.File("Previous");
    CreateDirectoryA(previous.c_str(), nullptr);
    MakePreviousInstallation(previous, "2.0");
    Automatic();
    // Key and folder are both good in this part, so the flag is the one reason left for finding
    // nothing.
    Settings().flags &= ~SettingsFlag::CreateUninstaller;
    ASSERT_TRUE(Run());
    EXPECT_FALSE(run->choices.previousFound);
    EXPECT_EQ(folder.File("Default"), InstallDirectory());
}

TEST_F(WizardTest, PreviousLocationValueStandsInForTheUninstallKey) {
    std::string previous = folder.File("Previous");
    CreateDirectoryA(previous.c_str(), nullptr);
    SetValue(HKEY_CURRENT_USER, kValueKey, "Location", previous);
    // The setting is a single path: a backslash, the root's short name, the key, and as the last
    // part the name of the value. No uninstall key is made here, so the folder can come from this
    // value alone.
    Settings().previousLocationValue = (std::string("\\HKCU\\") + kValueKey + "\\Location").c_str();
    Automatic();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(run->choices.previousFound);
    EXPECT_TRUE(run->choices.reinstall);
    EXPECT_EQ(previous, InstallDirectory());
}

TEST_F(WizardTest, ReinstallQuestionTellsTheVersionOrder) {
    // The string number shows which question was chosen: 5 for an older installation, 4 for the
    // same version, 6 for a newer one, and 3 where no comparison is wanted or no version is
    // recorded. Versions are compared part by part as numbers, so 1.10 is newer than 1.9. Row 5 is
    // the one that makes the run an upgrade.
    struct Case {
        const char* existing;
        const char* productVersion;
        bool compare;
        int string;
        bool upgrade;
    } cases[] = {
        {"2.0", "3.0", true, 5, true},   {"3.0", "3.0", true, 4, false}, {"3.1", "3.0", true, 6, false},
        {"2.9z", "3.0", true, 5, true},  {"2.0", "3.0", false, 3, false}, {"", "3.0", true, 3, false},
        {"1.10", "1.9", true, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.existing) + " vs " + c.productVersion);
        SetUp();
        std::string previous = folder.File("Previous");
        CreateDirectoryA(previous.c_str(), nullptr);
        MakePreviousInstallation(previous, c.existing);
        Settings().productVersion = c.productVersion;
        if (c.compare) Settings().flags |= SettingsFlag::CompareVersionsOnReinstall;
        size_t before = watcher.Boxes().size();
        // One answer for one box. The count checked below also proves that it was used and does
        // not wait for the next row.
        watcher.Answer({IDYES});
        ASSERT_TRUE(Run());
        std::vector<Box> boxes = watcher.Boxes();
        ASSERT_EQ(before + 1, boxes.size());
        // The box is put together from the version text, the folder, a blank line and the closing
        // question. For 2.0 against 3.0 it reads "S5", the folder, an empty line, "S7".
        EXPECT_EQ("S" + std::to_string(c.string) + "\r\n" + previous + "\r\n\r\nS7", boxes.back().text);
        EXPECT_EQ("S2", boxes.back().caption);
        EXPECT_TRUE(run->choices.reinstall);
        EXPECT_EQ(c.upgrade, run->choices.upgrade);
    }
}

TEST_F(WizardTest, ReinstallCanBeDeclined) {
    std::string previous = folder.File("Previous");
    CreateDirectoryA(previous.c_str(), nullptr);
    MakePreviousInstallation(previous, "2.0");
    watcher.Answer({IDNO});
    EXPECT_FALSE(Run());

    // The warning about an old installation: Cancel ends.
    SetUp();
    CreateDirectoryA(previous.c_str(), nullptr);
    MakePreviousInstallation(previous, "2.0");
    Settings().flags |= SettingsFlag::WarnOldExistingVersion;
    Settings().warningVersion = "2.5";
    // The answers follow the order of the boxes: Yes to the reinstall question, then Cancel to the
    // warning, which comes because 2.0 is below the warning version 2.5.
    watcher.Answer({IDYES, IDCANCEL});
    EXPECT_FALSE(Run());
    EXPECT_EQ("S72", Texts().back());

    // No question at all.
    SetUp();
    CreateDirectoryA(previous.c_str(), nullptr);
    MakePreviousInstallation(previous, "2.0");
    // Leaving out the question does not leave out the reinstallation: the run goes on as if Yes
    // had been pressed. It is not in automatic mode, so the pages still come and get Next.
    Settings().flags |= SettingsFlag::NoReinstallQuestion;
    size_t before = watcher.Boxes().size();
    EXPECT_TRUE(Run());
    EXPECT_EQ(before, watcher.Boxes().size());
    EXPECT_TRUE(run->choices.reinstall);
}

TEST_F(WizardTest, MinimumVersionRefusesOlderInstallationsEvenInAutomaticMode) {
    // Equal versions pass, and 2.10 passes against 2.5 because 10 is more than 5. An empty minimum
    // refuses even 9.0. The refusal shows its box although the flag for errors in automatic mode
    // is off.
    struct Case {
        const char* existing;
        const char* minimum;
        bool accepted;
    } cases[] = {{"2.0", "2.5", false}, {"2.5", "2.5", true}, {"2.10", "2.5", true}, {"9.0", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.existing) + " against " + c.minimum);
        SetUp();
        options.automatic = true;  // errors are not asked for in automatic mode
        std::string previous = folder.File("Previous");
        CreateDirectoryA(previous.c_str(), nullptr);
        MakePreviousInstallation(previous, c.existing);
        Settings().flags |= SettingsFlag::RequireMinimumVersion;
        Settings().minimumVersion = c.minimum;
        size_t before = watcher.Boxes().size();
        EXPECT_EQ(c.accepted, Run());
        std::vector<Box> boxes = watcher.Boxes();
        if (c.accepted) {
            EXPECT_EQ(before, boxes.size());
        } else {
            ASSERT_EQ(before + 1, boxes.size());
            EXPECT_EQ("S9", boxes.back().text);
        }
    }
}

TEST_F(WizardTest, CommandLineDirectoryReplacesTheDefault) {
    Automatic();
    Settings().uninstallSubdir = "Uninstall";
    // Neither folder of this path exists, so the run has to make both levels.
    options.installDirectory = folder.File("Given\\Deeper").c_str();
    ASSERT_TRUE(Run());
    EXPECT_EQ(folder.File("Given\\Deeper"), InstallDirectory());
    EXPECT_TRUE(FolderExists(folder.File("Given\\Deeper")));
    EXPECT_FALSE(FolderExists(folder.File("Default")));
    EXPECT_EQ(folder.File("Given\\Deeper\\Uninstall"), Str(run->choices.uninstallFolder));
    // The figure is worked out again with the cluster size of the drive used, so the test holds
    // whatever drive the temporary folder is on.
    EXPECT_EQ(RequiredSpace(fileSizes, ClusterSize(run->choices.installationFolder)), run->choices.requiredSpace);
    EXPECT_FALSE(run->choices.reinstall);

    // Without /d: the default; without a sub-folder the uninstall folder is
    // the installation folder.
    SetUp();
    Automatic();
    ASSERT_TRUE(Run());
    EXPECT_EQ(folder.File("Default"), InstallDirectory());
    EXPECT_TRUE(FolderExists(folder.File("Default")));
    EXPECT_EQ(folder.File("Default"), Str(run->choices.uninstallFolder));
}

TEST_F(WizardTest, DirectoryFromTheRegistry) {
    std::string fromRegistry = folder.File("FromRegistry");
    CreateDirectoryA(fromRegistry.c_str(), nullptr);
    std::string protectedFolder = Str(WindowsDir());
    // The same folder written with forward slashes. The run must turn them back, since the
    // expected directory has backslashes.
    std::string slashed = fromRegistry;
    for (char& c : slashed) c = c == '\\' ? '/' : c;
    // A default directory that starts with a root's short name is read as a registry value. The
    // value must exist, name an existing folder and not be a protected one. The first two failures
    // have fixed texts of their own; the last uses the string table.
    struct Case {
        const char* root;
        HKEY key;
        const char* value;     // value name written; null: none
        std::string data;
        std::string expectedDirectory;  // empty: refused
        std::string message;
    } cases[] = {
        {"HKLM", HKEY_LOCAL_MACHINE, "Dir", fromRegistry, fromRegistry, ""},
        {"HKCU", HKEY_CURRENT_USER, "Dir", fromRegistry, fromRegistry, ""},
        {"HKLM", HKEY_LOCAL_MACHINE, "Dir", slashed, fromRegistry, ""},
        {"HKCU", HKEY_CURRENT_USER, nullptr, "", "",
         std::string("Failed to obtain installation directory from \"HKCU\\") + kValueKey + "\\Dir\""},
        {"HKLM", HKEY_LOCAL_MACHINE, "Dir", folder.File("Missing"), "",
         "Installation directory \"" + folder.File("Missing") + "\" obtained from \"HKLM\\" + kValueKey +
             "\\Dir\" does not exist."},
        {"HKLM", HKEY_LOCAL_MACHINE, "Dir", protectedFolder, "", "S18 " + protectedFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " " + c.data);
        SetUp();
        Automatic();
        if (c.value) SetValue(c.key, kValueKey, c.value, c.data);
        Settings().defaultDirectory = (std::string(c.root) + "\\" + kValueKey + "\\Dir").c_str();
        // Set in each row to show that the command line does not replace a directory that comes
        // from the registry, not even when reading it fails.
        options.installDirectory = folder.File("FromCommandLine").c_str();
        size_t before = watcher.Boxes().size();
        EXPECT_EQ(!c.expectedDirectory.empty(), Run());
        std::vector<Box> boxes = watcher.Boxes();
        if (c.expectedDirectory.empty()) {
            ASSERT_EQ(before + 1, boxes.size());
            EXPECT_EQ(c.message, boxes.back().text);
        } else {
            EXPECT_EQ(before, boxes.size());
            EXPECT_EQ(c.expectedDirectory, InstallDirectory());
        }
        EXPECT_FALSE(FolderExists(folder.File("FromCommandLine")));
        RemoveKeys();
    }
}

TEST_F(WizardTest, ProtectedDirectoriesAreRefusedWithoutThePage) {
    std::string programs = Str(ProgramsDir());
    std::string windows = Str(WindowsDir());
    std::string system = Str(SystemDir());
    // Several spellings of one folder have to meet the same refusal: "c:\." is the drive's root,
    // and "System32\.." below the Windows folder is the Windows folder again. The message names
    // the plain form, so the path is resolved before it is compared.
    struct Case {
        std::string directory;
        std::string message;
    } cases[] = {
        {"C:\\", "S17"},
        {"c:\\.", "S17"},
        {programs, "S18 " + programs},
        {programs + "\\", "S18 " + programs},
        {windows, "S18 " + windows},
        {windows + "\\System32\\..", "S18 " + windows},
        {system, "S18 " + system},
    };
    // With no directory page the user cannot correct the folder, so both ways of running without
    // it end in a refusal. The second way still shows the other pages, which get Next.
    for (bool automatic : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.directory + (automatic ? " with /a" : " without the page"));
            SetUp();
            if (automatic) {
                Automatic();
            } else {
                Settings().flags &= ~SettingsFlag::AskInstallDirectory;
            }
            options.installDirectory = c.directory.c_str();
            size_t before = watcher.Boxes().size();
            EXPECT_FALSE(Run());
            std::vector<Box> boxes = watcher.Boxes();
            ASSERT_EQ(before + 1, boxes.size());
            EXPECT_EQ(c.message, boxes.back().text);
            EXPECT_EQ("S21", boxes.back().caption);
        }
    }

    // Automatic mode without ShowErrorsInAutomaticMode: refused silently.
    SetUp();
    // The same refusal with the error flag off: the result is false and the number of boxes does
    // not change.
    Automatic(false);
    options.installDirectory = "C:\\";
    size_t before = watcher.Boxes().size();
    EXPECT_FALSE(Run());
    EXPECT_EQ(before, watcher.Boxes().size());
}

// Without the page a folder gets the page's checks, made canonical first;
// a refusal ends the run with its box (where error boxes are shown) and
// its reason in a log of the temporary folder, before any folder is made.
TEST_F(WizardTest, FolderWithoutThePageGetsThePageChecks) {
    // Looks for a drive letter that is not in use, from Q to Y. It stays 0 when all of them are
    // taken; the row that needs it then has an empty directory and is skipped.
    char missingDrive = 0;
    for (char letter = 'Q'; letter <= 'Y' && !missingDrive; ++letter) {
        char root[] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) missingDrive = letter;
    }
    std::string slashed = folder.File("Given/Deeper");
    for (char& c : slashed) c = c == '\\' ? '/' : c;
    // A row with an accepted folder must make exactly that folder, in its canonical form:
    // "Given\..\Other\" becomes "Other". A row without one must end with its message. A semicolon
    // is allowed in a name, "<" is not.
    struct Case {
        std::string directory;
        uint64 flags;
        std::string accepted;  // the canonical folder; empty: refused
        std::string message;
    } cases[] = {
        {"RelDir\\Sub", 0, "", "S14\r\n\r\nRelDir\\Sub"},
        {"\\RootRelative\\Sub", 0, "", "S14\r\n\r\n\\RootRelative\\Sub"},
        {missingDrive ? std::string(1, missingDrive) + ":\\Missing\\Product" : std::string(), 0, "",
         std::string("S16 ") + missingDrive},
        {"\\\\server\\share\\Product", SettingsFlag::NoNetworkDirectory, "", "S66"},
        {RunningUnderWine() && FolderExists("Z:\\proc") ? "Z:\\proc" : "", 0, "", "S73 Z:\\proc"},
        {folder.File("in<valid"), 0, "", "S14\r\n\r\n" + folder.File("in<valid")},
        {folder.File("Semi;colon"), 0, folder.File("Semi;colon"), ""},
        {slashed, 0, folder.File("Given\\Deeper"), ""},
        {folder.File("Given\\..\\Other\\"), 0, folder.File("Other"), ""},
    };
    // Relative paths would be resolved against this folder. Should one get through, "RelDir" would
    // appear here, where the check further down looks for it.
    SetCurrentDirectoryA(folder.Path().c_str());
    for (bool automatic : {true, false}) {
        for (const Case& c : cases) {
            if (c.directory.empty()) continue;
            SCOPED_TRACE(c.directory + (automatic ? " with /a" : " without the page"));
            SetUp();
            if (automatic) {
                Automatic();
            } else {
                Settings().flags &= ~SettingsFlag::AskInstallDirectory;
            }
            // Added after SetUp has reset the flags, so a row's flag does not reach the next row.
            Settings().flags |= c.flags;
            options.installDirectory = c.directory.c_str();
            size_t before = watcher.Boxes().size();
            bool accepted = Run();
            std::vector<Box> boxes = watcher.Boxes();
            if (!c.accepted.empty()) {
                EXPECT_TRUE(accepted);
                EXPECT_EQ(c.accepted, InstallDirectory());
                EXPECT_TRUE(FolderExists(c.accepted));
                EXPECT_EQ(before, boxes.size());
                continue;
            }
            EXPECT_FALSE(accepted);
            ASSERT_EQ(before + 1, boxes.size());
            EXPECT_EQ(c.message, boxes.back().text);
            EXPECT_FALSE(FolderExists(folder.File("RelDir")));
            std::string log = Str(run->log.writtenPath);
            // A position of 0 means that the log's path begins with the temporary directory.
            EXPECT_EQ(0u, log.find(Str(TempDirectory()))) << log;
            std::string text = testsupport::ReadWholeFile(log);
            EXPECT_NE(std::string::npos, text.find(c.message + "\r\nNothing was installed.\r\n")) << text;
            // TearDown clears just the test's own folder, so the log of each refused row is
            // deleted here.
            DeleteFileA(log.c_str());
        }
    }
    // Windows does not remove a folder that is some process's current directory, so the process
    // has to leave the test's folder before TearDown deletes it.
    SetCurrentDirectoryA(Str(TempDirectory()).c_str());
}

// A key its uninstaller would refuse is no installation: the run installs
// afresh where it would without one, and replaces the key.
TEST_F(WizardTest, PreviousKeyThatItsUninstallerRefusesIsNoInstallation) {
    std::string previous = folder.File("Previous");
    CreateDirectoryA(previous.c_str(), nullptr);
    // Each row breaks one rule: a relative location, an empty one, one with ".." in it, and a good
    // location with an uninstall sub-folder that climbs out.
    struct Case {
        std::string location;
        const char* subfolder;
    } cases[] = {
        {"RelDir\\Sub", ""},
        {"", ""},
        {folder.File("Sub\\..\\Previous"), ""},
        {previous, "..\\Up"},
    };
    SetCurrentDirectoryA(folder.Path().c_str());
    // Together with the current directory this makes the relative location lead to a real folder.
    // It is therefore refused for being relative and not for being missing.
    CreateDirectoryA(folder.File("RelDir").c_str(), nullptr);
    CreateDirectoryA(folder.File("RelDir\\Sub").c_str(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location + " with " + c.subfolder);
        SetUp();
        Automatic();
        MakePreviousInstallation(c.location, "2.0");
        SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kProduct), "UninstallSubdir", c.subfolder);
        SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kProduct), "ProductStartMenu", "Old\\Menu");
        ASSERT_TRUE(Run());
        EXPECT_FALSE(run->choices.previousFound);
        // Tells this case from that of no key at all, where previousFound is false as well.
        // Nothing else of the key is used: version, folder and Start-menu folder are those of a
        // first installation.
        EXPECT_TRUE(run->choices.previousKeyRefused);
        EXPECT_FALSE(run->choices.reinstall);
        EXPECT_EQ("", Str(run->choices.existingVersion));
        EXPECT_EQ(folder.File("Default"), InstallDirectory());
        EXPECT_EQ("Vendor\\Product", Str(run->choices.startMenuFolder));
    }
    SetCurrentDirectoryA(Str(TempDirectory()).c_str());

    // A location value standing in for the key is held to the same rule.
    SetUp();
    Automatic();
    // "Previous" exists and the path would lead to it, so the ".." in the value is what it is
    // refused for.
    SetValue(HKEY_CURRENT_USER, kValueKey, "Location", folder.File("Sub\\..\\Previous"));
    Settings().previousLocationValue = (std::string("\\HKCU\\") + kValueKey + "\\Location").c_str();
    ASSERT_TRUE(Run());
    EXPECT_FALSE(run->choices.previousFound);
    EXPECT_EQ(folder.File("Default"), InstallDirectory());
}

// The previous installation's Start-menu folder is taken only when it lies
// below Programs, as the page's would.
TEST_F(WizardTest, PreviousStartMenuFolderMustLieBelowPrograms) {
    std::string previous = folder.File("Previous");
    for (const char* menu : {"..\\..\\Outside", "C:\\Elsewhere", "Old\\Menu"}) {
        SCOPED_TRACE(menu);
        SetUp();
        CreateDirectoryA(previous.c_str(), nullptr);
        Automatic();
        MakePreviousInstallation(previous, "2.0");
        SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kProduct), "ProductStartMenu", menu);
        ASSERT_TRUE(Run());
        // A bad menu folder does not spoil the rest of the key. The run is still a reinstallation,
        // and just the menu falls back to the one in the settings.
        EXPECT_TRUE(run->choices.reinstall);
        EXPECT_EQ(std::string(menu) == "Old\\Menu" ? "Old\\Menu" : "Vendor\\Product",
                  Str(run->choices.startMenuFolder));
    }
}

TEST_F(WizardTest, DirectoryPageRefusals) {
    std::string programs = Str(ProgramsDir());
    std::string windows = Str(WindowsDir());
    char missingDrive = 0;
    for (char letter = 'Q'; letter <= 'Y' && !missingDrive; ++letter) {
        char root[] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) missingDrive = letter;
    }
    struct Case {
        std::string directory;
        std::string message;
    } cases[] = {
        {"relative\\folder", "S14\r\n\r\nrelative\\folder"},
        {"C:\\in<valid", "S14\r\n\r\nC:\\in<valid"},
        {"C:\\", "S17"},
        {programs, "S18 " + programs},
        {windows, "S18 " + windows},
        {missingDrive ? std::string(1, missingDrive) + ":\\Folder" : std::string(),
         std::string("S16 ") + missingDrive},
    };
    // Each refusal shows its message and brings the page back with the
    // text as the user left it; Cancel there ends the run.
    for (const Case& c : cases) {
        if (c.directory.empty()) continue;
        SCOPED_TRACE(c.directory);
        SetUp();
        Settings().flags |= SettingsFlag::AskInstallDirectory;
        options.installDirectory = c.directory.c_str();
        // The first Next brings the refusal, the Cancel is for the page that comes back. Without
        // the second answer the page would get Next again and the same box would follow.
        watcher.AnswerPages({{"S24", Next, ""}, {"S24", Cancel, ""}});
        size_t boxesBefore = watcher.Boxes().size();
        size_t pagesBefore = watcher.Pages().size();
        EXPECT_FALSE(Run());
        std::vector<Box> boxes = watcher.Boxes();
        ASSERT_EQ(boxesBefore + 1, boxes.size());
        EXPECT_EQ(c.message, boxes.back().text);
        std::vector<Page> pages = watcher.Pages();
        // At least two pages must have been added before the last two entries are compared. There
        // are more, since the greeting and the first licence and read-me pages come before.
        ASSERT_LE(pagesBefore + 2, pages.size());
        EXPECT_EQ("S24", pages[pages.size() - 2].caption);
        EXPECT_EQ(c.directory, pages[pages.size() - 2].folder);
        EXPECT_EQ("S24", pages.back().caption);
        EXPECT_EQ(c.directory, pages.back().folder) << "the refused text is kept";
    }

    // After a refusal the user types a good folder, which is taken.
    SetUp();
    Settings().flags |= SettingsFlag::AskInstallDirectory;
    options.installDirectory = "C:\\";
    std::string good = folder.File("Second Choice");
    // The first answer types nothing, so the root folder from the command line is refused. The
    // second types over it, which shows that the page checks the text it holds now.
    watcher.AnswerPages({{"S24", Next, ""}, {"S24", Next, good}});
    ASSERT_TRUE(Run());
    EXPECT_EQ(good, InstallDirectory());
    EXPECT_TRUE(FolderExists(good));
    EXPECT_EQ("S17", Texts().back());
}

TEST_F(WizardTest, PagesComeInOrderAndBlankTextsAreSkipped) {
    InstallerSettings& s = Settings();
    s.flags |= SettingsFlag::AskInstallDirectory | SettingsFlag::AskStartMenuFolder;
    // White space and line ends alone make a blank licence, which gets no page; further down the
    // second read-me text, an empty one, is skipped in the same way.
    s.licenseTexts.Append(String("  \r\n"));
    s.licenseTexts.Append(String("Licence <product>"));
    s.readmeTexts.Append(String("Read me"));
    s.readmeTexts.Append(String(""));
    ASSERT_TRUE(Run());
    std::vector<std::string> captions;
    for (const Page& page : watcher.Pages()) captions.push_back(page.caption);
    // Greeting; the first licence page (string 63) and the one licence text
    // that is not blank; the same for read-me; directory; Start menu.
    std::vector<std::string> expected = {"S65", "S44", "S44", "S50", "S50", "S24", "S89"};
    EXPECT_EQ(expected, captions);
    EXPECT_EQ(folder.File("Default"), watcher.Pages()[5].folder);
    EXPECT_EQ("Vendor\\Product", watcher.Pages()[6].folder);

    // No first pages when strings 63 and 64 are empty; no greeting with
    // NoGreeting; nothing at all in automatic mode.
    SetUp();
    Settings().strings.Set(StringRow::FirstLicensePage, 0, "");
    // A single blank counts like the empty text in the line above, so both first pages are left
    // out and the one licence text is all that remains.
    Settings().strings.Set(StringRow::FirstReadmePage, 0, " ");
    Settings().flags |= SettingsFlag::NoGreeting;
    Settings().licenseTexts.Append(String("Licence"));
    size_t before = watcher.Pages().size();
    ASSERT_TRUE(Run());
    std::vector<Page> pages = watcher.Pages();
    ASSERT_EQ(before + 1, pages.size());
    EXPECT_EQ("S44", pages.back().caption);

    SetUp();
    Automatic();
    // The flags ask for both pages, but automatic mode has the last word and shows none.
    Settings().flags |= SettingsFlag::AskInstallDirectory | SettingsFlag::AskStartMenuFolder;
    before = watcher.Pages().size();
    ASSERT_TRUE(Run());
    EXPECT_EQ(before, watcher.Pages().size());
}

// Cancel on any page asks the question of the progress dialog over the
// page: No keeps the page as it was (the typed text too), Yes ends the run.
// Without the question (confirm_cancel off) Cancel ends at once. No page
// leaves a folder behind: the folder is made only once the last page is
// left.
TEST_F(WizardTest, CancelOnAnyPageAsksFirst) {
    for (bool question : {true, false}) {
        // The captions stand for greeting, licence, read-me, directory and Start menu. "S44" and
        // "S50" each belong to two pages, of which the first one shown is cancelled.
        for (const char* caption : {"S65", "S44", "S50", "S24", "S89"}) {
            SCOPED_TRACE(std::string(caption) + (question ? " with the question" : " without the question"));
            SetUp();
            if (question) Settings().wizardSwitches |= WizardSwitch::ConfirmCancel;
            Settings().flags |= SettingsFlag::AskInstallDirectory | SettingsFlag::AskStartMenuFolder;
            Settings().licenseTexts.Append(String("Licence"));
            Settings().readmeTexts.Append(String("Read me"));
            std::string target = folder.File("Cancelled");
            options.installDirectory = target.c_str();
            // Just these two pages have a folder edit. On the others nothing is typed and the
            // recorded folder stays empty, so one comparison serves all five.
            const bool folderPage = std::string(caption) == "S24" || std::string(caption) == "S89";
            const std::string typed = folderPage ? "Typed\\Folder" : "";
            if (question) {
                // The first Cancel gets No and leaves the page up, and the watcher finds it again
                // with the typed text still there. The second Cancel gets Yes. No more text is
                // typed at the second visit, so what is recorded then is what the page kept.
                watcher.AnswerPages({{caption, Cancel, typed}, {caption, Cancel, ""}});
                watcher.Answer({IDNO, IDYES});
            } else {
                watcher.AnswerPages({{caption, Cancel, ""}});
            }
            const size_t boxes = watcher.Boxes().size();
            EXPECT_FALSE(Run());
            std::vector<Page> pages = watcher.Pages();
            ASSERT_LE(2u, pages.size());
            EXPECT_EQ(caption, pages.back().caption) << "no page after the cancelled one";
            std::vector<Box> asked = watcher.Boxes();
            if (question) {
                ASSERT_EQ(boxes + 2, asked.size());
                for (size_t i = boxes; i < asked.size(); ++i) {
                    EXPECT_EQ("S28", asked[i].text);
                    EXPECT_EQ("S20", asked[i].caption);
                }
                // After No: the same page, as the user left it.
                EXPECT_EQ(caption, pages[pages.size() - 2].caption);
                EXPECT_EQ(typed, pages.back().folder);
            } else {
                EXPECT_EQ(boxes, asked.size()) << "no question";
            }
            EXPECT_FALSE(FolderExists(target));
        }
    }
}

// Back returns to the page shown before it, with what was chosen there
// kept; the first page has none. Going forward again repeats the checks of
// the pages passed through (here the folder's confirmation, asked on each
// pass, for a folder that no pass made). With back_button off no page
// offers Back.
TEST_F(WizardTest, BackReturnsToThePageBeforeWithItsValues) {
    InstallerSettings& s = Settings();
    s.flags |= SettingsFlag::AskInstallDirectory | SettingsFlag::AskStartMenuFolder |
               SettingsFlag::ConfirmInstallDirectory;
    OnlyTheGreeting();
    s.licenseTexts.Append(String("Licence"));
    s.readmeTexts.Append(String("Read me"));
    const std::string chosen = folder.File("Chosen");
    // The script goes forward to the last page, back to the greeting and forward again, 13 pages
    // in all. It types a folder and a menu once each; what the later visits show was kept by the
    // wizard.
    watcher.AnswerPages({{"S65", Next, ""},
                         {"S44", Next, ""},
                         {"S50", Next, ""},
                         {"S24", Next, chosen},
                         {"S89", Back, "Typed\\Menu"},
                         {"S24", Back, ""},
                         {"S50", Back, ""},
                         {"S44", Back, ""},
                         {"S65", Next, ""},
                         {"S44", Next, ""},
                         {"S50", Next, ""},
                         {"S24", Next, ""},
                         {"S89", Next, ""}});
    // One Yes for each pass over the directory page. Going back from it asks nothing, as the
    // number of boxes below confirms.
    watcher.Answer({IDYES, IDYES});
    ASSERT_TRUE(Run());
    std::vector<Page> pages = watcher.Pages();
    std::vector<std::string> captions;
    for (const Page& page : pages) captions.push_back(page.caption);
    EXPECT_EQ((std::vector<std::string>{"S65", "S44", "S50", "S24", "S89", "S24", "S50", "S44", "S65", "S44", "S50",
                                        "S24", "S89"}),
              captions);
    // The greeting, shown first and again in the middle, must not offer Back; the other pages
    // must.
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].caption != "S65", pages[i].back) << i;
    ASSERT_EQ(13u, pages.size());
    // Entries 5 and 11 are the second and third visit to the directory page, entry 12 the second
    // to the Start-menu page.
    EXPECT_EQ(chosen, pages[5].folder);
    EXPECT_EQ(chosen, pages[11].folder);
    EXPECT_EQ("Typed\\Menu", pages[12].folder);
    // Both times it is "S23", the text for a new folder. Had the first pass made the folder, the
    // second would ask with "S22".
    EXPECT_EQ((std::vector<std::string>{"S23 " + chosen, "S23 " + chosen}), Texts());
    EXPECT_EQ("Typed\\Menu", Str(run->choices.startMenuFolder));
    EXPECT_EQ(chosen, InstallDirectory());
    EXPECT_TRUE(FolderExists(chosen));

    SetUp();
    Settings().wizardSwitches &= ~WizardSwitch::BackButton;
    Settings().flags |= SettingsFlag::AskInstallDirectory | SettingsFlag::AskStartMenuFolder;
    Settings().readmeTexts.Append(String("Read me"));
    const size_t before = watcher.Pages().size();
    ASSERT_TRUE(Run());
    pages = watcher.Pages();
    // Four or more pages must have come in this run, so the loop that follows does not pass for
    // want of pages.
    ASSERT_LT(before + 3, pages.size());
    for (size_t i = before; i < pages.size(); ++i) EXPECT_FALSE(pages[i].back) << pages[i].caption;
}

// The questions that belong to the run, not to a page (the reinstall
// question and the warning about an old version), are asked once, however
// often the user goes back over them.
TEST_F(WizardTest, RunQuestionsAreAskedOnceAcrossBack) {
    std::string previous = folder.File("Previous");
    CreateDirectoryA(previous.c_str(), nullptr);
    MakePreviousInstallation(previous, "2.0");
    // A Start-menu folder the page would refuse: the page is shown.
    SetValue(HKEY_LOCAL_MACHINE, UninstallKey(kProduct), "ProductStartMenu", "..\\Outside");
    OnlyTheGreeting();
    Settings().flags |= SettingsFlag::AskStartMenuFolder | SettingsFlag::CompareVersionsOnReinstall |
                        SettingsFlag::WarnOldExistingVersion;
    Settings().warningVersion = "2.5";
    // The Back on the Start-menu page leads through the greeting a second time. The last answer
    // types a folder below Programs, as the recorded one would be refused on the page.
    watcher.AnswerPages({{"S65", Next, ""}, {"S89", Back, ""}, {"S65", Next, ""}, {"S89", Next, "Vendor\\Again"}});
    // Yes for the reinstall question and OK for the warning. If going back asked them again there
    // would be four boxes, and two is what the test allows.
    watcher.Answer({IDYES, IDOK});
    ASSERT_TRUE(Run());
    std::vector<Box> boxes = watcher.Boxes();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("S5\r\n" + previous + "\r\n\r\nS7", boxes[0].text);
    EXPECT_EQ("S72", boxes[1].text);
    EXPECT_EQ(4u, watcher.Pages().size());
    EXPECT_TRUE(run->choices.reinstall);
    EXPECT_TRUE(run->choices.upgrade);
    EXPECT_EQ("Vendor\\Again", Str(run->choices.startMenuFolder));
}

// With allow_no_start_menu the Start-menu page offers its box. Ticked, the
// run takes no Start-menu folder, whatever the text says (which Back keeps,
// with the box); a previous installation that recorded none keeps none.
// Without the switch the box is hidden; in automatic mode it keeps its
// default, unticked.
TEST_F(WizardTest, StartMenuShortcutsCanBeRefused) {
    OnlyTheGreeting();
    Settings().flags |= SettingsFlag::AskStartMenuFolder;
    Settings().wizardSwitches |= WizardSwitch::AllowNoStartMenu;
    // The text would be refused if it were checked. It is typed so that the absence of any box
    // shows that the tick switches the check off.
    PageAnswer ticked = {"S89", Back, "..\\Not\\Checked"};
    ticked.tick = true;
    watcher.AnswerPages({{"S65", Next, ""}, ticked, {"S65", Next, ""}, {"S89", Next, ""}});
    ASSERT_TRUE(Run());
    std::vector<Page> pages = watcher.Pages();
    ASSERT_EQ(4u, pages.size());
    EXPECT_TRUE(pages[1].box);
    // Entry 1 was recorded before the watcher set the tick, so it shows the default. Entry 3 is
    // the same page after Back.
    EXPECT_FALSE(pages[1].ticked);
    EXPECT_TRUE(pages[3].ticked) << "Back keeps the box";
    EXPECT_EQ("..\\Not\\Checked", pages[3].folder);
    EXPECT_TRUE(run->choices.noStartMenuShortcuts);
    EXPECT_EQ("", Str(run->choices.startMenuFolder));
    EXPECT_TRUE(Texts().empty()) << "a ticked box takes any text";

    SetUp();
    Settings().flags |= SettingsFlag::AskStartMenuFolder;
    ASSERT_TRUE(Run());
    EXPECT_FALSE(watcher.Pages().back().box);
    EXPECT_FALSE(run->choices.noStartMenuShortcuts);

    SetUp();
    Automatic();
    Settings().flags |= SettingsFlag::AskStartMenuFolder;
    Settings().wizardSwitches |= WizardSwitch::AllowNoStartMenu;
    ASSERT_TRUE(Run());
    EXPECT_FALSE(run->choices.noStartMenuShortcuts);
    EXPECT_EQ("Vendor\\Product", Str(run->choices.startMenuFolder));

    // A reinstallation over one that recorded no Start-menu folder.
    for (bool offered : {true, false}) {
        // The key has no "ProductStartMenu" value. With the switch on this counts as a wish for no
        // shortcuts and is kept; with it off the menu folder of the settings is used.
        SetUp();
        Automatic();
        std::string previous = folder.File("Previous");
        CreateDirectoryA(previous.c_str(), nullptr);
        MakePreviousInstallation(previous, "2.0");
        if (offered) Settings().wizardSwitches |= WizardSwitch::AllowNoStartMenu;
        ASSERT_TRUE(Run());
        EXPECT_TRUE(run->choices.reinstall);
        EXPECT_EQ(offered, run->choices.noStartMenuShortcuts);
        EXPECT_EQ(offered ? "" : "Vendor\\Product", Str(run->choices.startMenuFolder));
    }
}

// A drive too small for the files: the directory page asks with the
// figures the page shows (No brings the page back, Yes goes on); in
// automatic mode the run is refused before anything is made.
TEST_F(WizardTest, ShortSpaceIsAskedOnThePageAndRefusedInAutomaticMode) {
    // Some terabytes, more than any test drive has free.
    auto huge = [this] {
        // 4000 files of 0x7FFFFFFF bytes are about 8.6 million million bytes, far more than 32
        // bits can hold. SetUp puts the two small sizes back, so the second part has to call this
        // again.
        fileSizes.Clear();
        for (int i = 0; i < 4000; ++i) fileSizes.Append(0x7FFFFFFF);
    };
    huge();
    OnlyTheGreeting();
    Settings().flags |= SettingsFlag::AskInstallDirectory;
    std::string target = folder.File("Big");
    options.installDirectory = target.c_str();
    watcher.AnswerPages({{"S24", Next, ""}, {"S24", Next, ""}});
    // No brings the directory page back and Yes accepts the shortage, so Run() succeeds although
    // the space is not there.
    watcher.Answer({IDNO, IDYES});
    ASSERT_TRUE(Run());
    std::vector<Box> boxes = watcher.Boxes();
    ASSERT_EQ(2u, boxes.size());
    // Compares the start of the text, with the space needed and the drive letter. The last figure
    // is left out.
    const std::string asked = "S19 " + Str(UserSizeText(run->choices.requiredSpace)) + " " + target.substr(0, 1) + " ";
    EXPECT_EQ(0u, boxes[0].text.find(asked)) << boxes[0].text;
    EXPECT_EQ(0u, boxes[1].text.find(asked)) << boxes[1].text;
    EXPECT_EQ(3u, watcher.Pages().size()) << "the greeting; No brings the page back";

    SetUp();
    huge();
    Automatic();
    target = folder.File("Big Automatic");
    options.installDirectory = target.c_str();
    EXPECT_FALSE(Run());
    ASSERT_FALSE(Texts().empty());
    // The refusal in automatic mode has a fixed text of its own and not "S19". No page could take
    // a correction, so the run ends before the folder is made.
    EXPECT_EQ(0u, Texts().back().find("Not enough free space: the installation needs " +
                                      Str(FormatSize(run->choices.requiredSpace)) + " on drive " + target.substr(0, 1) +
                                      ":"))
        << Texts().back();
    EXPECT_FALSE(FolderExists(target));
}

TEST_F(WizardTest, StartMenuPageTakesOnlyAFolderBelowPrograms) {
    Settings().flags |= SettingsFlag::AskStartMenuFolder;
    // The first text climbs out of Programs and is refused. The second is taken without the blanks
    // around it.
    watcher.AnswerPages({{"S89", Next, "..\\..\\Startup"}, {"S89", Next, " Vendor\\Tools "}});
    ASSERT_TRUE(Run());
    EXPECT_EQ("Vendor\\Tools", Str(run->choices.startMenuFolder));
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ("S14\r\n\r\n..\\..\\Startup", Texts().back());
    EXPECT_EQ("..\\..\\Startup", watcher.Pages().back().folder) << "the refused text is kept";

    // The folder must be a relative path that stays below Programs. Drive letters, a leading slash
    // of either kind and the empty text fail. A part made up of dots and blanks fails too, unless
    // it is a single dot. Dots inside a name, as in "My Product 2.0", are fine.
    struct Case {
        const char* folder;
        bool accepted;
    } cases[] = {
        {"Vendor\\Product", true},
        {"Product", true},
        {"Vendor\\.\\Product", true},
        {"My Product 2.0", true},
        {"Vendor\\Product\\", true},
        {"", false},
        {"   ", false},
        {"C:\\Vendor", false},
        {"C:Vendor", false},
        {"\\Vendor", false},
        {"\\\\server\\share", false},
        {"/Vendor", false},
        {"..", false},
        {"..\\Vendor", false},
        {"Vendor\\..\\..\\Windows", false},
        {"Vendor/../..", false},
        {"Vendor\\...\\x", false},
        {"Vendor\\. .\\x", false},
        {"Vendor\\ ..", false},
        {"Ven<dor", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.accepted, IsStartMenuFolderAcceptable(String(c.folder))) << "\"" << c.folder << "\"";
    }
}

TEST(WizardLanguageTest, FirstLanguageIsTheUsersElseEnglishElseTheFirst) {
    Array<String> names;
    // The entries have the numbers 0 to 3. Two of them are English, so a result of 1 shows that
    // the earlier one is taken.
    for (const char* name : {"Francais", "English (UK)", "Deutsch", "english"}) names.Append(String(name));
    struct Case {
        const char* user;
        int32 expected;
    } cases[] = {
        {"Deutsch (Deutschland)", 2},  // the region in brackets is cut off
        {"  deutsch ", 2},             // blanks and letter case do not matter
        {"Fran", 0},                   // the user's name begins the entry
        {"Nederlands", 1},             // not listed: the first English entry
        {"", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, InitialLanguage(names, String(c.user))) << c.user;
    Array<String> noEnglish;
    noEnglish.Append(String("Deutsch"));
    noEnglish.Append(String("Francais"));
    EXPECT_EQ(0, InitialLanguage(noEnglish, String("Svenska")));
}

TEST_F(WizardTest, DirectoryPageCreatesAndConfirms) {
    Settings().flags |= SettingsFlag::AskInstallDirectory | SettingsFlag::ConfirmInstallDirectory;
    std::string target = folder.File("Made By Page");
    // The blanks before and after the folder must be gone in the question, in the result and on
    // the disk.
    options.installDirectory = ("  " + target + " ").c_str();
    watcher.Answer({IDYES});
    ASSERT_TRUE(Run());
    EXPECT_EQ(target, InstallDirectory());
    EXPECT_TRUE(FolderExists(target));
    ASSERT_EQ(1u, Texts().size());
    EXPECT_EQ("S23 " + target, Texts()[0]);
    EXPECT_EQ("S24", watcher.Boxes()[0].caption);
    EXPECT_EQ(RequiredSpace(fileSizes, ClusterSize(run->choices.installationFolder)), run->choices.requiredSpace);

    // An existing folder is confirmed with ConfirmExistingFolder; No creates nothing.
    SetUp();
    Settings().flags |= SettingsFlag::AskInstallDirectory | SettingsFlag::ConfirmInstallDirectory;
    // The folder was made by the first part and is still there, which is what turns the question
    // from "S23" into "S22".
    options.installDirectory = target.c_str();
    watcher.Answer({IDYES});
    ASSERT_TRUE(Run());
    EXPECT_EQ("S22 " + target, Texts().back());

    SetUp();
    Settings().flags |= SettingsFlag::AskInstallDirectory | SettingsFlag::ConfirmInstallDirectory;
    options.installDirectory = folder.File("Declined").c_str();
    watcher.Answer({IDNO});
    // No brings the page back; the user cancels there.
    watcher.AnswerPages({{"S24", Next, ""}, {"S24", Cancel, ""}});
    EXPECT_FALSE(Run());
    EXPECT_FALSE(FolderExists(folder.File("Declined")));
}

TEST_F(WizardTest, DirectoryPageRefusesAFolderThatCannotBeWritten) {
    // A folder that exists and takes no new file: under Wine /proc, on
    // Windows a folder whose rights deny creating files.
    std::string target;
    if (RunningUnderWine()) {
        target = "Z:\\proc";
        if (!FolderExists(target)) GTEST_SKIP() << "Wine's Z: drive does not show /proc";
    } else {
        target = folder.File("Locked");
        CreateDirectoryA(target.c_str(), nullptr);
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        // The list has room for its header alone and holds no entry. A list that is present but
        // empty grants nobody access, while a missing list would grant it to everyone.
        ACL acl;
        InitializeAcl(&acl, sizeof(acl), ACL_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE);
        ASSERT_TRUE(SetFileSecurityA(target.c_str(), DACL_SECURITY_INFORMATION, &descriptor));
    }
    Settings().flags |= SettingsFlag::AskInstallDirectory;
    options.installDirectory = target.c_str();
    watcher.AnswerPages({{"S24", Next, ""}, {"S24", Cancel, ""}});
    EXPECT_FALSE(Run());
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ("S73 " + target, Texts().back());
}

TEST_F(WizardTest, RightsAreGrantedOnlyWhenAskedFor) {
    Automatic();
    ASSERT_TRUE(Run());
    EXPECT_EQ(std::string::npos, Str(run->log.logText).find("Granting rights"));

    SetUp();
    Automatic();
    Settings().flags |= SettingsFlag::GrantDirectoryRights;
    ASSERT_TRUE(Run());
    // The log's text must begin with this line, hence the position 0.
    EXPECT_EQ(0u, Str(run->log.logText).find("Granting rights to directory \"" + folder.File("Default") + "\"..."));
}

TEST_F(WizardTest, ListedApplicationsAreAskedToClose) {
    // Static because the window procedure is a plain function without access to the test's locals,
    // and atomic because it runs on the windows' own thread while the test's thread reads the
    // counts.
    static std::atomic<int> closeRequests[3];
    for (auto& n : closeRequests) n = 0;
    struct Window {
        static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
            // The request is counted and goes no further. Passed on to DefWindowProc it would
            // destroy the window; this way the window stays and a second request would be counted
            // as well.
            if (message == WM_CLOSE) {
                ++closeRequests[GetWindowLongPtrA(window, GWLP_USERDATA)];
                return 0;
            }
            return DefWindowProcA(window, message, w, l);
        }
        // A window's messages are handled by the thread that created it. The windows get a thread
        // of their own so that they can answer while the test's thread is inside
        // CloseListedApplications.
        static DWORD WINAPI Thread(void* ready) {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = Procedure;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            const char* classes[] = {"LanthornCloseByClass", "LanthornCloseByTitle", "LanthornKeep"};
            const char* titles[] = {"First", "Close By Title", "Keep Me"};
            HWND windows[3];
            for (int i = 0; i < 3; ++i) {
                windowClass.lpszClassName = classes[i];
                RegisterClassA(&windowClass);
                windows[i] = CreateWindowA(classes[i], titles[i], WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                           nullptr, GetModuleHandleA(nullptr), nullptr);
                // The number is the window's place in closeRequests. It is set before the event is
                // signalled, so no request can be counted for the wrong window.
                SetWindowLongPtrA(windows[i], GWLP_USERDATA, i);
            }
            SetEvent(ready);
            MSG message;
            DWORD start = GetTickCount();
            // Handles messages for 3 seconds and then ends by itself. The unsigned subtraction
            // stays right when the tick count wraps round.
            while (GetTickCount() - start < 3000) {
                while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
                Sleep(10);
            }
            // DestroyWindow works only on the thread that made the window, so this cannot be left
            // to the test.
            for (HWND window : windows) DestroyWindow(window);
            return 0;
        }
    };
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, Window::Thread, ready, 0, nullptr);
    // The search must not begin before all three windows exist.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 5000));

    Array<AutoCloseEntry>& entries = Settings().autoClose;
    auto add = [&entries](const char* windowClass, const char* title, byte flags) {
        AutoCloseEntry* entry = entries.AppendNew();
        entry->windowClass = windowClass;
        entry->windowTitle = title;
        entry->flags = flags;
    };
    // The first entry closes by class, the second by title and is also kept, the third is kept
    // without closing anything. The fourth differs from its window's title in letter case, and the
    // fifth names neither class nor title; neither of them may close a window.
    add("LanthornCloseByClass", "", AutoCloseEntry::CloseBeforeInstall);
    add("", "Close By Title", AutoCloseEntry::CloseBeforeInstall | AutoCloseEntry::KeepForUninstaller);
    add("LanthornKeep", "", AutoCloseEntry::KeepForUninstaller);
    add("", "keep me", AutoCloseEntry::CloseBeforeInstall);  // titles compare with letter case
    add("", "", AutoCloseEntry::CloseBeforeInstall);
    RunContext& closing = test_support::NewRun();
    CloseListedApplications(closing);

    // The counts are read after the windows' thread has ended, when no further request can be
    // handled.
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(ready);
    EXPECT_EQ(1, closeRequests[0]);
    EXPECT_EQ(1, closeRequests[1]);
    EXPECT_EQ(0, closeRequests[2]);
    // Only the entries for the uninstaller stay.
    const Array<AutoCloseEntry>& kept = closing.choices.uninstallerAutoClose;
    // Two of the five entries carry KeepForUninstaller, and they keep their order.
    ASSERT_EQ(2, kept.Count());
    EXPECT_STREQ("Close By Title", kept[0].windowTitle.CStr());
    EXPECT_STREQ("LanthornKeep", kept[1].windowClass.CStr());
}

// One definition of what the installation needs on its drive: the files
// in whole clusters of the drive and the uninstaller where one is written
// (not on removable media where the settings forbid it there); what must
// be free before writing is that, less the files of the previous
// installation that a reinstallation writes over (never below 0).
TEST_F(WizardTest, NeededSpaceCountsTheUninstallerAndAReinstallationsFiles) {
    RunContext& r = test_support::NewRun(options);
    // An image of 1000 bytes, so the uninstaller's share is easy to see in the sums. It is added
    // as it is and not rounded up to clusters.
    r.state.uninstallerImage = String(std::string(1000, 'u').c_str());
    const int64 files = 4096 + 8192;  // 1 and 5000 bytes in clusters of 4096
    struct Case {
        const char* what;
        bool uninstaller;
        bool removable;
        bool forbiddenOnRemovable;
        // A size of -1 means that the cluster size is not known. The files then count with their
        // plain sizes, 1 + 5000 = 5001.
        int32 cluster;
        int64 installed;
    } cases[] = {
        {"files and uninstaller", true, false, false, 4096, files + 1000},
        {"no uninstaller", false, false, false, 4096, files},
        {"removable media, uninstaller allowed there", true, true, false, 4096, files + 1000},
        {"removable media, uninstaller forbidden there", true, true, true, 4096, files},
        {"fixed drive, uninstaller forbidden on removable media", true, false, true, 4096, files + 1000},
        {"cluster size unknown", true, false, false, -1, 5001 + 1000},
    };
    for (const Case& c : cases) {
        Settings().flags = c.uninstaller ? SettingsFlag::CreateUninstaller : 0;
        if (c.forbiddenOnRemovable) Settings().flags |= SettingsFlag::NoUninstallerOnRemovableMedia;
        DriveFacts drive;
        drive.present = true;
        drive.removable = c.removable;
        drive.clusterSize = c.cluster;
        SpaceNeed need = NeededSpace(r, String(folder.Path().c_str()), drive, fileSizes);
        EXPECT_EQ(c.installed, need.installed) << c.what;
        // No row is a reinstallation, so there is nothing to take off and both figures agree.
        EXPECT_EQ(c.installed, need.required) << c.what;
        EXPECT_EQ(c.uninstaller && !(c.removable && c.forbiddenOnRemovable), WritesUninstaller(r, drive)) << c.what;
    }

    // The previous installation's files that are still there: 3000 and
    // 5000 bytes; a missing file, a folder and a key record count nothing,
    // nor do the lines after the records.
    Settings().flags = SettingsFlag::CreateUninstaller;
    Settings().uninstallSubdir = "Uninstall";
    const std::string previous = folder.File("Previous");
    CreateDirectoryA(previous.c_str(), nullptr);
    CreateDirectoryA((previous + "\\Uninstall").c_str(), nullptr);
    // Written in binary mode, so the line ends given in the text reach the file unchanged. Writing
    // to a path again replaces the old contents.
    auto write = [](const std::string& path, const std::string& bytes) {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    };
    write(previous + "\\a.bin", std::string(3000, 'a'));
    write(previous + "\\b.bin", std::string(5000, 'b'));
    // The records are one to a line and an empty line ends them. "a.bin" is named once more after
    // that line; counted twice it would take off 11000 bytes instead of 8000.
    write(previous + "\\Uninstall\\Uninstall.DAT", previous + "\\a.bin\r\n" + previous + "\\b.bin\r\n" + previous +
                                                       "\\missing.bin\r\n~" + previous + "\r\n!\\HKLM\\Software\\X\r\n\r\n" +
                                                       previous + "\\a.bin\r\n");
    DriveFacts drive;
    drive.present = true;
    drive.clusterSize = 4096;
    r.choices.reinstall = true;
    SpaceNeed need = NeededSpace(r, String(previous.c_str()), drive, fileSizes);
    EXPECT_EQ(files + 1000, need.installed);
    // 12288 for the files and 1000 for the uninstaller, less 3000 and 5000, leaves 5288 bytes to
    // be free.
    EXPECT_EQ(files + 1000 - 8000, need.required);
    // The old files now come to 53000 bytes, more than the 13288 needed, so the figure stops at 0
    // instead of going negative.
    write(previous + "\\b.bin", std::string(50000, 'b'));
    EXPECT_EQ(0, NeededSpace(r, String(previous.c_str()), drive, fileSizes).required);
    // The same folder and record without a reinstallation: the old files count for nothing and the
    // full 13288 bytes are needed.
    r.choices.reinstall = false;
    EXPECT_EQ(files + 1000, NeededSpace(r, String(previous.c_str()), drive, fileSizes).required);
}

TEST(WizardSpaceTest, FilesTakeWholeClusters) {
    // An empty file takes no cluster, 4096 bytes take exactly one and 4097 take two. The last row
    // adds up to 3221225472, which is more than an int32 holds, so the sum has to be made in 64
    // bits.
    struct Case {
        std::vector<int32> sizes;
        int32 cluster;
        int64 expected;
    } cases[] = {
        {{}, 4096, 0},
        {{0}, 4096, 0},
        {{1}, 4096, 4096},
        {{4096, 4097, 10}, 4096, 4096 + 8192 + 4096},
        {{5, 7}, -1, 12},
        {{0x40000000, 0x40000000, 0x40000000}, 65536, 3ll * 0x40000000},
    };
    for (const Case& c : cases) {
        ValueArray<int32> sizes;
        for (int32 size : c.sizes) sizes.Append(size);
        EXPECT_EQ(c.expected, RequiredSpace(sizes, c.cluster)) << c.cluster;
    }
}

TEST(WizardProtectedDirectoryTest, OnlyTheFoldersThemselvesAreProtected) {
    // Fresh settings leave the string table without texts, which the second half of the test
    // depends on.
    Settings() = InstallerSettings();
    std::string programs = Str(ProgramsDir());
    for (const std::string& allowed :
         {programs + "\\Product", Str(WindowsDir()) + "\\Product Data", std::string("\\\\server\\share\\folder"),
          std::string("C:\\Product"), std::string("  ")}) {
        // The message is optional: with null the function just gives its verdict. Folders below a
        // protected one are allowed, and so is a text of blanks alone.
        EXPECT_FALSE(IsProtectedDirectory(allowed.c_str(), nullptr)) << allowed;
    }
    // Refused even when the string table has no text for the refusal.
    for (const char* root : {"\\\\server\\share", "\\\\server\\share\\", "D:\\"}) {
        // Starts with a text of its own, so that finding it empty afterwards shows the function
        // has set it. The root of a network share is treated like the root of a drive.
        String message("unchanged");
        EXPECT_TRUE(IsProtectedDirectory(root, &message)) << root;
        EXPECT_TRUE(message.IsEmpty()) << root;
    }
}

TEST(AdministratorRightsTest, DenyOnlyAdministratorsMembershipIsNoAdministrator) {
    if (!IsUserAdministrator()) GTEST_SKIP() << "the test does not run with administrator rights";
    HANDLE processToken = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &processToken));
    SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
    PSID administrators = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                         0, 0, 0, 0, &administrators));
    // A group listed here stays in the restricted token but counts only for denying access. A
    // check that merely looked for the group in the token would still find it.
    SID_AND_ATTRIBUTES disabled = {administrators, 0};
    HANDLE restricted = nullptr;
    BOOL made = CreateRestrictedToken(processToken, 0, 1, &disabled, 0, nullptr, 0, nullptr, &restricted);
    HANDLE impersonation = nullptr;
    // A thread can take on only an impersonation token, while the restricted one is a primary
    // token like the process token it was made from.
    if (made) made = DuplicateToken(restricted, SecurityImpersonation, &impersonation);
    bool impersonating = made && SetThreadToken(nullptr, impersonation);
    // The result is stored and not tested at once: a failed assertion would leave the function
    // with the thread still impersonating. True is the value for a set-up that failed, so that it
    // cannot pass for the expected result.
    bool administrator = impersonating ? IsUserAdministrator() : true;
    if (impersonating) RevertToSelf();
    if (impersonation) CloseHandle(impersonation);
    if (restricted) CloseHandle(restricted);
    FreeSid(administrators);
    CloseHandle(processToken);
    // Checked once the rights are restored and the handles closed. It comes before the result,
    // which means something only if the thread really impersonated.
    ASSERT_TRUE(impersonating);
    EXPECT_FALSE(administrator);
    // With the thread's own rights back the answer is yes again, so the no came from the token and
    // was not remembered.
    EXPECT_TRUE(IsUserAdministrator());
}

}  // namespace
