// Helpers of the records tests (see RecordsTestSupport.h).
#include "RecordsTestSupport.h"

#include <string.h>

#include "app/common/InstallLog.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/ProgressDialog.h"
#include "support/TestRun.h"

namespace records {

namespace {
// State shared by the helpers: the options a test may change, and the run made from them on
// demand. A null g_run means that no run has been made since the last reset.
CommandLineOptions g_options;
RunContext* g_run = nullptr;
}  // namespace

CommandLineOptions& Options() { return g_options; }

RunContext& CurrentRun() {
    // Later changes to g_options do not lead to a new run; only ResetRun clears the pointer.
    if (!g_run) g_run = &test_support::NewRun(g_options);
    return *g_run;
}

void ResetRun() {
    // Closed first, while the settings it was opened with are still in place.
    CloseProgressDialog();
    Settings() = InstallerSettings();
    // The language comes before the texts, which are all set for language 0.
    Settings().strings.languageNames.AppendNew()->Assign("English");
    for (int32 n = 0; n < 100; ++n) Settings().strings.Set(StringRow(n), 0, String::Format("S%d", static_cast<int>(n)));
    g_options = CommandLineOptions();
    g_run = nullptr;
    // A test in automatic mode may have switched error boxes off, and that switch is not part of
    // the settings replaced above.
    SetErrorBoxesShown(true);
    Handles().applicationCaption = "Lanthorn Setup";
    Handles().instance = GetModuleHandleA(nullptr);
    // Loaded once and kept over later resets, as each LoadImageA call without sharing would create
    // another icon.
    if (!Handles().messageBoxIcon) {
        Handles().messageBoxIcon = static_cast<HICON>(LoadImageA(Handles().instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    }
    SetInstallLogTimeForTests(nullptr);
}

void SetString(StringRow row, const char* text) { Settings().strings.Set(row, 0, String(text)); }

HWND CreateBackgroundWindow() {
    // The class stays registered for the life of the process, and registering the same name twice
    // fails, so this is done only on the first call.
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSA windowClass;
        memset(&windowClass, 0, sizeof(windowClass));
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "RecordsTestBackground";
        atom = RegisterClassA(&windowClass);
    }
    Handles().backgroundWindow = CreateWindowA("RecordsTestBackground", "Test Background", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                     300, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return Handles().backgroundWindow;
}

void DestroyBackgroundWindow() {
    // Must run on the thread that created the window. The handle is cleared afterwards, so a
    // second call does nothing.
    if (Handles().backgroundWindow) DestroyWindow(Handles().backgroundWindow);
    Handles().backgroundWindow = nullptr;
}

namespace {

struct Search {
    const char* caption;
    HWND found;
};

// Returning TRUE goes on to the next window, FALSE stops at the first match. The process check
// keeps out windows of other programs with the same caption.
BOOL CALLBACK FindOwn(HWND window, LPARAM parameter) {
    Search* search = reinterpret_cast<Search*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    if (WindowText(window) != search->caption) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND FindWindowNow(const char* caption) {
    Search search = {caption, nullptr};
    // The result is not checked, because EnumWindows also returns FALSE when FindOwn stops it
    // after a match.
    EnumWindows(FindOwn, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindow(const char* caption, DWORD timeoutMs) {
    // The search comes before the time check, so even a timeout of 0 looks once. The unsigned
    // difference stays right when the tick count wraps. Messages are dispatched between searches
    // so that windows of the calling thread keep responding.
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowNow(caption);
        if (window) return window;
        if (GetTickCount() - start > timeoutMs) return nullptr;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(20);
    }
}

std::string WindowText(HWND window) {
    // Longer texts are cut to 1023 characters; the buffer stays empty when there is no text.
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string ControlText(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    // The marker tells a missing control from one with an empty label.
    return control ? WindowText(control) : std::string("<no control>");
}

// Posted rather than sent, so the caller goes on at once and is not held until the button's action
// ends.
void Press(HWND window, int id) { PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// body_ is filled before the thread starts, since Run uses it at once. If no thread can be
// created, thread_ is null and Join returns false.
Worker::Worker(std::function<void()> body) : body_(std::move(body)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

Worker::~Worker() {
    if (thread_) {
        // The body usually refers to locals of the test, so a test that leaves early through
        // ASSERT also waits here for the thread.
        WaitForSingleObject(thread_, 30000);
        CloseHandle(thread_);
    }
}

bool Worker::Join(DWORD timeoutMs) { return thread_ && WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0; }

// CreateThread takes a plain function, so the object comes in as the parameter.
DWORD WINAPI Worker::Run(void* self) {
    static_cast<Worker*>(self)->body_();
    return 0;
}

void CloseWindows(const char* caption) {
    // Each round searches again, so several windows with one caption are closed in turn; ten
    // rounds of 200 ms limit this to about two seconds.
    for (int i = 0; i < 10; ++i) {
        HWND window = FindWindowNow(caption);
        if (!window) return;
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        PostMessageA(window, WM_CLOSE, 0, 0);
        Sleep(200);
    }
}

}  // namespace records
