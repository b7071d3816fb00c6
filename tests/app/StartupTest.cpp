// Start-up pieces of the installer program: the fatal-error box, the
// program's operator new, the resources of the built program and where DLLs
// are loaded from.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "WindowsTestSupport.h"
#include "app/program/FatalErrorBox.h"
#include "app/program/Startup.h"
#include "resources/ResourceIds.h"

namespace {

using testsupport::FileExists;
using testsupport::OwnFolder;
using testsupport::RunChild;
using testsupport::RunningUnderWine;
using testsupport::TemporaryFolder;
using testsupport::WindowsPath;

struct BoxSearch {
    const char* caption;
    HWND found;
};

BOOL CALLBACK FindOwnWindow(HWND window, LPARAM parameter) {
    BoxSearch* search = reinterpret_cast<BoxSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char caption[256] = "";
    GetWindowTextA(window, caption, sizeof(caption));
    if (pid == GetCurrentProcessId() && IsWindowVisible(window) && strcmp(caption, search->caption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI ShowBoxThread(void*) {
    ShowFatalErrorBox("Something broke.\r\nSecond line");
    return 0;
}

// What the box was asked to be, whatever the system then makes of it.
struct RecordedBox {
    const void* owner;
    std::string text, caption;
    unsigned type;
    int calls;
} g_recordedBox;

int RecordBox(const void* owner, const char* text, const char* caption, unsigned type) {
    g_recordedBox = {owner, text ? text : "", caption ? caption : "", type, g_recordedBox.calls + 1};
    return IDOK;
}

TEST(FatalErrorBoxTest, AsksForATopmostTaskModalErrorBoxWithoutOwner) {
    const char* saved = Handles().applicationCaption;
    Handles().applicationCaption = "Lanthorn Setup";
    g_recordedBox = {};
    FatalBoxFunction previous = SetFatalBoxFunction(RecordBox);
    ShowFatalErrorBox("Something broke.");
    SetFatalBoxFunction(previous);
    Handles().applicationCaption = saved;
    EXPECT_EQ(1, g_recordedBox.calls);
    EXPECT_TRUE(g_recordedBox.owner == nullptr);
    EXPECT_EQ("Something broke.", g_recordedBox.text);
    EXPECT_EQ("FATAL ERROR - Lanthorn Setup", g_recordedBox.caption);
    EXPECT_EQ(unsigned(MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST), g_recordedBox.type);
}

TEST(FatalErrorBoxTest, BoxHasFatalCaptionNoOwnerAndIsTopmost) {
    const char* saved = Handles().applicationCaption;
    Handles().applicationCaption = "Lanthorn Setup";
    HANDLE thread = CreateThread(nullptr, 0, ShowBoxThread, nullptr, 0, nullptr);
    ASSERT_TRUE(thread != nullptr);
    BoxSearch search = {"FATAL ERROR - Lanthorn Setup", nullptr};
    for (int i = 0; i < 200 && !search.found; ++i) {
        Sleep(50);
        EnumWindows(FindOwnWindow, reinterpret_cast<LPARAM>(&search));
    }
    ASSERT_TRUE(search.found != nullptr) << "no message box appeared";
    HWND box = search.found;
    EXPECT_TRUE(GetWindow(box, GW_OWNER) == nullptr);
    char text[256] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    EXPECT_STREQ("Something broke.\r\nSecond line", text);
    bool topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    Handles().applicationCaption = saved;
    // The flags asked for are checked above through the recorder; whether
    // the window really is topmost needs the system's own box.
    if (RunningUnderWine() && !topmost) GTEST_SKIP() << "Wine does not make MB_TOPMOST boxes topmost windows";
    EXPECT_TRUE(topmost);
}

TEST(ProgramMemoryTest, FailedNewEndsWithOutOfMemoryReport) {
    // More than any address space can give.
    volatile size_t huge = static_cast<size_t>(1) << (sizeof(size_t) * 8 - 2);
#if defined(_WIN64)
    const char* sizeText = "Requested size = 4611686018427387904 \\(0x4000000000000000\\)";
#else
    const char* sizeText = "Requested size = 1073741824 \\(0x40000000\\)";
#endif
    EXPECT_EXIT(operator delete(operator new(huge)), testing::ExitedWithCode(1),
                std::string("Out Of Memory.  Make sure the hard drive is not full.\r\n") + sizeText +
                    "\r\n\r\nStack contents:\r11223344 55667788");
    EXPECT_EXIT(delete[] new char[huge], testing::ExitedWithCode(1), sizeText);
    // The nothrow form keeps its contract.
    char* nothing = new (std::nothrow) char[huge];
    EXPECT_TRUE(nothing == nullptr);
    delete[] nothing;
}

// A dialog template read from the program's resources: size, font and the
// ids of its controls.
struct DialogTemplate {
    int width = 0;
    int height = 0;
    int pointSize = 0;
    std::string font;
    std::string caption;
    std::vector<int> ids;
};

const WORD* SkipSzOrOrd(const WORD* p, std::string* text = nullptr) {
    if (*p == 0xFFFF) return p + 2;
    while (*p) {
        if (text) text->push_back(static_cast<char>(*p));
        ++p;
    }
    return p + 1;
}

const WORD* AlignDword(const WORD* p) {
    return reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(p) + 3) & ~static_cast<uintptr_t>(3));
}

bool ReadDialogTemplate(HMODULE module, const char* name, DialogTemplate& out) {
    HRSRC resource = FindResourceA(module, name, MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    if (!resource) return false;
    const WORD* p = static_cast<const WORD*>(LockResource(LoadResource(module, resource)));
    if (!p || p[0] != 1 || p[1] != 0xFFFF) return false;  // DIALOGEX only
    // dlgVer, signature, helpID, exStyle, style, cDlgItems, x, y, cx, cy
    const BYTE* bytes = reinterpret_cast<const BYTE*>(p);
    DWORD style = *reinterpret_cast<const DWORD*>(bytes + 12);
    WORD count = *reinterpret_cast<const WORD*>(bytes + 16);
    out.width = *reinterpret_cast<const short*>(bytes + 22);
    out.height = *reinterpret_cast<const short*>(bytes + 24);
    p = reinterpret_cast<const WORD*>(bytes + 26);
    p = SkipSzOrOrd(p);                 // menu
    p = SkipSzOrOrd(p);                 // class
    p = SkipSzOrOrd(p, &out.caption);   // title
    if (style & DS_SETFONT) {
        out.pointSize = p[0];
        p += 3;  // point size, weight, italic + charset
        p = SkipSzOrOrd(p, &out.font);
    }
    for (WORD i = 0; i < count; ++i) {
        p = AlignDword(p);
        const BYTE* item = reinterpret_cast<const BYTE*>(p);
        // helpID, exStyle, style, x, y, cx, cy, id (DWORD)
        out.ids.push_back(static_cast<int>(*reinterpret_cast<const DWORD*>(item + 20)));
        p = reinterpret_cast<const WORD*>(item + 24);
        p = SkipSzOrOrd(p);  // class
        p = SkipSzOrOrd(p);  // text
        WORD extra = *p++;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
    }
    return true;
}

class StubResourcesTest : public testing::Test {
protected:
    void SetUp() override {
        std::string path = WindowsPath(LANTHORN_STUB_PATH);
        module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_TRUE(module_ != nullptr) << "cannot open " << path;
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(StubResourcesTest, DialogTemplatesHaveTheirControlsSizesAndFont) {
    const std::vector<int> page = {IDC_RULE, IDC_NEXT, IDC_CANCEL, IDC_PROMPT};
    struct Case {
        const char* name;
        int width, height;
        std::vector<int> ids;
        bool sidePicture;
    } cases[] = {
        {"LanguageDlg", 280, 221, {IDC_LANGUAGE_LIST}, true},
        // Every page that can follow another has Back.
        {"GreetingDlg", 280, 221, {IDC_BACK}, true},
        {"LicenseDlg", 280, 221, {IDC_TEXT_EDIT, IDC_BACK}, true},
        {"LicenseDlg2", 280, 221, {IDC_TEXT_EDIT, IDC_BACK}, false},
        {"ReadmeDlg", 280, 221, {IDC_TEXT_EDIT, IDC_BACK}, true},
        {"ReadmeDlg2", 280, 221, {IDC_TEXT_EDIT, IDC_BACK}, false},
        {"ChooseDirDlg", 280, 221,
         {IDC_FOLDER_EDIT, IDC_BROWSE, IDC_BACK, IDC_SPACE_REQUIRED, IDC_SPACE_AVAILABLE}, true},
        {"StartMenuDlg", 280, 221, {IDC_FOLDER_EDIT, IDC_BROWSE, IDC_BACK, IDC_NO_START_MENU}, true},
        {"EnterPassword", 269, 57, {IDC_PASSWORD_EDIT, IDC_BACK}, false},
        {"ProgressDlg", 195, 70, {IDC_PROGRESS_BAR, IDC_STATUS}, false},
        {"SummaryDlg", 280, 221, {IDC_OPEN_ITEM, IDC_RUN_PROGRAM, IDC_VIEW_LOG, IDC_OPEN_PAGE}, true},
    };
    for (const Case& c : cases) {
        DialogTemplate t;
        ASSERT_TRUE(ReadDialogTemplate(module_, c.name, t)) << c.name;
        EXPECT_EQ(c.width, t.width) << c.name;
        EXPECT_EQ(c.height, t.height) << c.name;
        EXPECT_EQ("Arial", t.font) << c.name;
        EXPECT_EQ(10, t.pointSize) << c.name;
        std::vector<int> expected = c.ids;
        for (int id : page) {
            // The progress dialog has no Next button, the summary no Cancel.
            if (id == IDC_NEXT && std::string(c.name) == "ProgressDlg") continue;
            if (id == IDC_CANCEL && std::string(c.name) == "SummaryDlg") continue;
            expected.push_back(id);
        }
        if (c.sidePicture) expected.push_back(IDC_SIDE_PICTURE);
        std::vector<int> ids = t.ids;
        std::sort(ids.begin(), ids.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, ids) << c.name;
    }
    DialogTemplate language;
    ASSERT_TRUE(ReadDialogTemplate(module_, "LanguageDlg", language));
    EXPECT_EQ("Choose Your Language", language.caption);
}

TEST_F(StubResourcesTest, IconBitmapAndManifest) {
    EXPECT_TRUE(FindResourceA(module_, MAKEINTRESOURCEA(IDI_INSTALLER), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */));
    HRSRC bitmap = FindResourceA(module_, MAKEINTRESOURCEA(IDB_SIDE_PICTURE), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    ASSERT_TRUE(bitmap != nullptr);
    const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module_, bitmap)));
    ASSERT_TRUE(header != nullptr);
    EXPECT_GT(header->biWidth, 0);
    EXPECT_GT(header->biHeight, header->biWidth);  // a tall side picture
    HRSRC manifest = FindResourceA(module_, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
    ASSERT_TRUE(manifest != nullptr);
    std::string text(static_cast<const char*>(LockResource(LoadResource(module_, manifest))),
                     SizeofResource(module_, manifest));
    EXPECT_NE(std::string::npos, text.find("level=\"requireAdministrator\""));
    EXPECT_NE(std::string::npos, text.find("<dpiAware"));
    // The second line of defence for an ANSI call that remains: UTF-8 as
    // the process's ANSI code page (Windows 10 1903 and later, Wine 8).
    EXPECT_NE(std::string::npos, text.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/"
                                           "WindowsSettings\">UTF-8</activeCodePage>"));
    EXPECT_NE(std::string::npos, text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
}

// DLLs planted beside the program under names the program or the system
// might look up. Each leaves a marker file when loaded.
const char* const kPlantedNames[] = {"dbghelp.dll", "psapi.dll",   "version.dll", "uxtheme.dll", "dwmapi.dll",
                                     "userenv.dll", "cryptbase.dll", "winmm.dll", "imagehlp.dll", "wininet.dll",
                                     "riched20.dll", "msimg32.dll", "shfolder.dll", "netapi32.dll", "secur32.dll"};

const char* const kProgramNames[] = {"crashprobe.exe", "setup.exe"};

class PlantedDllTest : public testing::Test {
protected:
    void SetUp() override {
        // Under Wine a bare name finds Wine's own DLL before the program's
        // folder. Asking for native DLLs first makes Wine search like
        // Windows, so that a planted DLL can be picked up: for the two DLLs
        // that the program loads at run time and only for the two program
        // names used here. (Doing so for every name would also make Wine's
        // own DLLs take planted imports at load time, where Wine is not
        // Windows.)
        if (RunningUnderWine()) {
            for (const char* program : kProgramNames) {
                HKEY key;
                std::string path = std::string("Software\\Wine\\AppDefaults\\") + program + "\\DllOverrides";
                ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE,
                                                         nullptr, &key, nullptr));
                for (const char* module : {"dbghelp", "psapi"})
                    RegSetValueExA(key, module, 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
                RegCloseKey(key);
            }
        }
        folder_.reset(new TemporaryFolder("planted"));
        std::string dll = OwnFolder() + "\\planted.dll";
        for (const char* name : kPlantedNames) ASSERT_TRUE(CopyFileA(dll.c_str(), folder_->File(name).c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((OwnFolder() + "\\crashprobe.exe").c_str(), folder_->File("crashprobe.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(WindowsPath(LANTHORN_STUB_PATH).c_str(), folder_->File("setup.exe").c_str(), FALSE));
    }
    void TearDown() override {
        if (RunningUnderWine()) {
            for (const char* program : kProgramNames)
                RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\Wine\\AppDefaults\\") + program).c_str());
        }
    }
    std::vector<std::string> LoadedPlants() {
        std::vector<std::string> loaded;
        for (const char* name : kPlantedNames) {
            std::string marker = folder_->File(std::string(name) + ".loaded");
            if (FileExists(marker)) {
                loaded.push_back(name);
                DeleteFileA(marker.c_str());
            }
        }
        return loaded;
    }
    std::string Probe(const char* arguments) { return "\"" + folder_->File("crashprobe.exe") + "\" " + arguments; }
    std::unique_ptr<TemporaryFolder> folder_;
};

struct ProcessBoxSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindFatalBoxOfProcess(HWND window, LPARAM parameter) {
    ProcessBoxSearch* search = reinterpret_cast<ProcessBoxSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char caption[256] = "";
    GetWindowTextA(window, caption, sizeof(caption));
    if (pid == search->processId && IsWindowVisible(window) &&
        strcmp(caption, "FATAL ERROR - Lanthorn Setup") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Runs a program that ends with a fatal box: answers the box with OK and
// returns the exit code (-1 when there was no box or no end in time).
long RunChildClosingFatalBox(const std::string& commandLine) {
    std::string line = commandLine;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    ProcessBoxSearch search = {process.dwProcessId, nullptr};
    for (int i = 0; i < 600 && !search.found; ++i) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
        EnumWindows(FindFatalBoxOfProcess, reinterpret_cast<LPARAM>(&search));
    }
    if (search.found) PostMessageA(search.found, WM_COMMAND, IDOK, 0);
    DWORD code = static_cast<DWORD>(-1);
    if (search.found && WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

TEST_F(PlantedDllTest, ProgramAndCrashPathLoadNoPlantedDll) {
    // Control: a bare-name load does pick the planted DLL here, so the
    // checks below can see the fault they look for.
    EXPECT_EQ(0, RunChild(Probe("load dbghelp.dll")));
    std::vector<std::string> control = LoadedPlants();
    if (control != std::vector<std::string>{"dbghelp.dll"})
        GTEST_SKIP() << "this loader does not take DLLs from the program's folder ("
                     << testing::PrintToString(control) << " loaded); nothing to test";

    // After the start-up restriction the same load no longer looks there.
    // The load itself succeeds (from the system folder), so a probe that
    // never ran cannot pass for one that loaded nothing planted.
    for (const char* name : {"dbghelp.dll", "psapi.dll"}) {
        EXPECT_EQ(0, RunChild(Probe((std::string("restrict-load ") + name).c_str()))) << name;
        EXPECT_EQ(std::vector<std::string>{}, LoadedPlants()) << name;
    }

    // The crash report loads its helpers by full path.
    EXPECT_EQ(static_cast<long>(0xC0000005), RunChild(Probe(("crash \"" + folder_->File("report.txt") + "\"").c_str())));
    EXPECT_TRUE(FileExists(folder_->File("report.txt")));
    EXPECT_EQ(std::vector<std::string>{}, LoadedPlants());

    // The program itself: the uninstall decision (a product that is not
    // installed, exit code 2) and the installation path.
    EXPECT_EQ(2, RunChild("\"" + folder_->File("setup.exe") + "\" /a /u:\"Some Product\""));
    EXPECT_EQ(std::vector<std::string>{}, LoadedPlants());
    // The bare program finds no payload and says so in the fatal box.
    EXPECT_EQ(1, RunChildClosingFatalBox("\"" + folder_->File("setup.exe") + "\""));
    EXPECT_EQ(std::vector<std::string>{}, LoadedPlants());
}

}  // namespace
