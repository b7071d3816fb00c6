// uidriver: runs a Windows program, watches its windows and answers them
// from a script, for tests of the installer's dialogs and message boxes.
//
//   uidriver.exe [--script FILE] [-c LINE]... [--timeout SECONDS] [-- COMMAND LINE...]
//
// Every window of the program that becomes visible is reported on stdout as
// one JSON line: caption, class, owner, topmost, and every control with its
// id, class, text, enabled/visible/checked state (and the entries of list
// boxes and combo boxes). Other lines report the start, each action, a
// failed expectation, a timeout and the program's exit.
//
// The script is a list of lines (from --script FILE, then each -c LINE);
// blank lines and lines starting with # are skipped. Arguments are words or
// double-quoted strings in which \r, \n, \t, \" and \\ are escapes.
//
//   run COMMAND LINE        the program's command line, the rest of the line
//                           as it stands; %DIR% is uidriver's own folder.
//                           Without it, the words after "--" joined by spaces.
//                           A script may hold several runs: each "run" line
//                           starts one, and the lines up to the next "run"
//                           belong to it (lines before the first "run" belong
//                           to the first; a timeout there is every run's).
//   timeout SECONDS         time limit of the run (default 30)
//   wait [CAPTION]          wait for a visible dialog or message box whose
//                           caption contains CAPTION (any window without
//                           it); it becomes the current window. The
//                           installer's background window is no dialog, so
//                           its caption never answers a wait; nor does, for
//                           a second, the window the last click was sent to
//                           (a page that is closing).
//   next-until CAPTION      goes through the wizard: every other dialog of
//                           the program that has an enabled button 1001
//                           (Next, OK, Install) gets it clicked, until a
//                           dialog whose caption contains CAPTION appears;
//                           that one becomes the current window. A window
//                           without that button (a question) stops the walk
//                           until the time limit.
//   expect-text TEXT        the current window's caption or a control's text
//                           contains TEXT (or does within a few seconds)
//   expect-window STATE...  the current window has every STATE: no-owner,
//                           owned, topmost, caption=TEXT, class=NAME
//   expect-control ID STATE...  the control has every STATE: enabled,
//                           disabled, visible, hidden, checked, unchecked,
//                           class=NAME, text=TEXT (within five seconds)
//   click BUTTON            a button by id or by its text ("&" ignored, any
//                           letter case): sends the parent the button's
//                           click command (check boxes toggle first);
//                           a disabled or hidden button fails the run
//   type ID TEXT            sets an edit control's text (the control tells
//                           its parent of the change as if typed)
//   select ID TEXT          selects a list or combo box entry by its text
//   check ID on|off         sets a check box
//   key enter|escape|tab|alt+LETTER  presses the key in the current window
//                           (sent to the control with the focus); alt+LETTER
//                           is the mnemonic of a control ("alt+b": "< &Back")
//   expect-focus ID         the control with the focus is ID of the current
//                           window
//   close                   asks the current window to close
//   screenshot FILE         saves the whole screen as a 24-bit BMP file
//   dump                    reports the current window again
//   sleep MILLISECONDS
//   expect-no-window        the program must end without showing a window
//   expect-exit CODE        the program's exit code must be CODE
//
// After the last line of a run uidriver waits for the program to end (still
// reporting windows), then starts the next run. Exit code: the program's
// own, or with expect-exit 0 when it matched; 123 when an expectation
// failed, 124 on timeout (the program is then killed), 125 when the run
// could not start. With several runs every run is made, and the code is
// the first run's that was not 0.
#include "system/Windows.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

namespace {

const int kExitFailed = 123;
const int kExitTimeout = 124;
const int kExitUsage = 125;
// The button that moves a wizard page on.
const int kNextButton = 1001;
// How long a click waits for its button to be enabled, and expect-focus
// for the focus: tries times the pause.
const int kSettleTries = 50;
const DWORD kSettlePauseMs = 100;
// How long a wait passes over the window that was just clicked.
const DWORD kClickedWindowMs = 1000;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    snprintf(buffer, sizeof(buffer), "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Hex(const void* handle) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "\"0x%llx\"", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    return buffer;
}

void Emit(const std::string& line) {
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

std::string WithoutAmpersands(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != '&') out += c;
    }
    return out;
}

// Window texts are read with messages that work across processes (the
// system copies the text), each with a time limit so a hung program cannot
// hang the driver. The limit is generous: on a loaded machine a busy but
// healthy program may take seconds to answer, and a read that gives up
// reports an empty text.
const UINT kMessageTimeoutMs = 10000;
const DWORD kTextPatienceMs = 5000;

// The window with the keyboard focus in a thread of the program.
HWND FocusOf(DWORD thread) {
    GUITHREADINFO info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Dialog boxes and message boxes: the windows a script talks to.
bool IsDialog(HWND window) {
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return wcscmp(name, L"#32770") == 0;
}

std::string WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length)) return std::string();
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                             kMessageTimeoutMs, &copied))
        return std::string();
    text.resize(copied);
    return Utf8(text);
}

std::string ClassOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 255);
    return Utf8(name);
}

bool IsListBox(const std::string& className) { return Lower(className) == "listbox"; }
bool IsComboBox(const std::string& className) { return Lower(className) == "combobox"; }

std::vector<std::string> ListItems(HWND control, bool combo) {
    std::vector<std::string> items;
    DWORD_PTR count = 0;
    UINT getCount = combo ? CB_GETCOUNT : LB_GETCOUNT;
    UINT getLength = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    UINT getText = combo ? CB_GETLBTEXT : LB_GETTEXT;
    if (!SendMessageTimeoutW(control, getCount, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &count)) return items;
    for (DWORD_PTR i = 0; i < count && i < 10000; ++i) {
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutW(control, getLength, i, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length) ||
            static_cast<LONG_PTR>(length) < 0)
            break;
        std::wstring text(length + 1, L'\0');
        DWORD_PTR copied = 0;
        SendMessageTimeoutW(control, getText, i, reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, kMessageTimeoutMs, &copied);
        text.resize(wcslen(text.c_str()));
        items.push_back(Utf8(text));
    }
    return items;
}

struct Control {
    HWND window;
    int id;
    std::string className;
    std::string text;
    bool enabled;
    bool visible;
    int checked;  // BM_GETCHECK for buttons, -1 otherwise
    std::vector<std::string> items;
    int selected;
};

struct WindowState {
    HWND window = nullptr;
    std::string caption;
    std::string className;
    std::vector<Control> controls;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM parameter) {
    std::vector<Control>* controls = reinterpret_cast<std::vector<Control>*>(parameter);
    Control c;
    c.window = child;
    c.id = GetDlgCtrlID(child);
    c.className = ClassOf(child);
    c.text = WindowText(child);
    c.enabled = IsWindowEnabled(child) != FALSE;
    c.visible = IsWindowVisible(child) != FALSE;
    c.checked = -1;
    c.selected = -1;
    std::string lower = Lower(c.className);
    if (lower == "button") {
        LONG style = GetWindowLongW(child, GWL_STYLE) & 0xF;
        if (style == BS_CHECKBOX || style == BS_AUTOCHECKBOX || style == BS_RADIOBUTTON ||
            style == BS_AUTORADIOBUTTON || style == BS_3STATE || style == BS_AUTO3STATE) {
            DWORD_PTR state = 0;
            SendMessageTimeoutW(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &state);
            c.checked = static_cast<int>(state);
        }
    } else if (IsListBox(c.className) || IsComboBox(c.className)) {
        bool combo = IsComboBox(c.className);
        c.items = ListItems(child, combo);
        DWORD_PTR selected = 0;
        SendMessageTimeoutW(child, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &selected);
        c.selected = static_cast<int>(static_cast<LONG_PTR>(selected));
    }
    controls->push_back(c);
    return TRUE;
}

WindowState ReadWindow(HWND window) {
    WindowState state;
    state.window = window;
    state.caption = WindowText(window);
    state.className = ClassOf(window);
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&state.controls));
    return state;
}

void ReportWindow(const WindowState& state) {
    std::string line = "{\"event\":\"window\",\"handle\":" + Hex(state.window) + ",\"class\":" + Json(state.className) +
                       ",\"caption\":" + Json(state.caption) + ",\"owner\":" + Hex(GetWindow(state.window, GW_OWNER)) +
                       ",\"topmost\":" + ((GetWindowLongW(state.window, GWL_EXSTYLE) & WS_EX_TOPMOST) ? "true" : "false") +
                       ",\"enabled\":" + (IsWindowEnabled(state.window) ? "true" : "false") + ",\"controls\":[";
    for (size_t i = 0; i < state.controls.size(); ++i) {
        const Control& c = state.controls[i];
        if (i) line += ",";
        line += "{\"id\":" + std::to_string(c.id) + ",\"class\":" + Json(c.className) + ",\"text\":" + Json(c.text) +
                ",\"enabled\":" + (c.enabled ? "true" : "false") + ",\"visible\":" + (c.visible ? "true" : "false");
        if (c.checked >= 0) line += ",\"checked\":" + std::string(c.checked == BST_CHECKED ? "true" : "false");
        if (IsListBox(c.className) || IsComboBox(c.className)) {
            line += ",\"items\":[";
            for (size_t k = 0; k < c.items.size(); ++k) line += (k ? "," : "") + Json(c.items[k]);
            line += "],\"selected\":" + std::to_string(c.selected);
        }
        line += "}";
    }
    Emit(line + "]}");
}

// ---------------------------------------------------------------------------
// The script.

struct Command {
    int line = 0;
    std::string name;
    std::vector<std::string> args;
    std::string rest;  // the text after the name, as it stands
};

bool ParseLine(const std::string& text, int number, Command& command, std::string& error) {
    size_t i = 0;
    auto skipSpace = [&]() {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    };
    skipSpace();
    if (i >= text.size() || text[i] == '#') return false;
    // "run" takes the rest of the line as it stands, quotes and all.
    if (text.compare(i, 4, "run ") == 0 || text.compare(i, 4, "run\t") == 0) {
        command.line = number;
        command.name = "run";
        command.rest = text.substr(i + 4);
        while (!command.rest.empty() && (command.rest.front() == ' ' || command.rest.front() == '\t'))
            command.rest.erase(0, 1);
        while (!command.rest.empty() && (command.rest.back() == '\r' || command.rest.back() == ' '))
            command.rest.pop_back();
        return true;
    }
    std::vector<std::string> words;
    size_t restStart = std::string::npos;
    while (true) {
        skipSpace();
        if (i >= text.size()) break;
        if (words.size() == 1 && restStart == std::string::npos) restStart = i;
        std::string word;
        if (text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < text.size()) {
                    char e = text[i++];
                    switch (e) {
                        case 'r': word += '\r'; break;
                        case 'n': word += '\n'; break;
                        case 't': word += '\t'; break;
                        case '"': word += '"'; break;
                        case '\\': word += '\\'; break;
                        default: word += '\\'; word += e;
                    }
                } else {
                    word += c;
                }
            }
            if (!closed) {
                error = "line " + std::to_string(number) + ": unterminated string";
                return false;
            }
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') word += text[i++];
        }
        words.push_back(word);
    }
    if (words.empty()) return false;
    command.line = number;
    command.name = words[0];
    command.args.assign(words.begin() + 1, words.end());
    if (restStart != std::string::npos) {
        command.rest = text.substr(restStart);
        while (!command.rest.empty() && (command.rest.back() == '\r' || command.rest.back() == ' '))
            command.rest.pop_back();
    }
    return true;
}

// Under Wine the build hands over Unix paths; Wine's own conversion turns
// them into DOS paths.
std::string DosPath(const char* path) {
    if (path[0] != '/') return path;
    typedef wchar_t*(__cdecl * ToDosFunction)(const char*);
    ToDosFunction toDos = reinterpret_cast<ToDosFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    wchar_t* dos = toDos ? toDos(path) : nullptr;
    if (!dos) return path;
    std::string converted = Utf8(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return converted;
}

// The whole screen (under Wine: the Wine desktop) as a 24-bit BMP file.
bool SaveScreenshot(const std::string& path) {
    int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) {
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info;
    memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, GetSystemMetrics(SM_XVIRTUALSCREEN),
               GetSystemMetrics(SM_YVIRTUALSCREEN), SRCCOPY);
        GdiFlush();
        DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) & ~3u);
        DWORD size = stride * static_cast<DWORD>(height);
        BITMAPFILEHEADER header;
        memset(&header, 0, sizeof(header));
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        header.bfSize = header.bfOffBits + size;
        FILE* file = _wfopen(Wide(path).c_str(), L"wb");
        if (file) {
            ok = fwrite(&header, sizeof(header), 1, file) == 1 &&
                 fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, file) == 1 && fwrite(bits, size, 1, file) == 1;
            ok = fclose(file) == 0 && ok;
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// ---------------------------------------------------------------------------
// The run.

class Driver {
public:
    int Run(const std::vector<Command>& script, std::string commandLine, double timeoutSeconds);

private:
    bool Start(const std::string& commandLine);
    // Reports windows that became visible; false when one appeared and none
    // may.
    void Poll();
    bool Exited(DWORD& code) {
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) return false;
        GetExitCodeProcess(process_.hProcess, &code);
        return true;
    }
    bool TimedOut() const { return GetTickCount() - startTick_ >= timeoutMs_; }
    int Fail(const Command* command, const std::string& reason);
    int TimeOut();
    bool FindControl(const std::string& key, bool byText, Control& found, std::string& error);
    int Execute(const Command& command);
    // Waits for a dialog whose caption contains `wanted` (any window when
    // it is empty); with clickThrough the other dialogs that have an
    // enabled Next button get it clicked meanwhile.
    int WaitForDialog(const Command& command, const std::string& wanted, bool clickThrough);

    PROCESS_INFORMATION process_ = {};
    DWORD startTick_ = 0;
    DWORD timeoutMs_ = 30000;
    bool noWindowAllowed_ = false;
    bool sawWindow_ = false;
    std::set<HWND> reported_;
    HWND current_ = nullptr;
    // The window of the last click, and when it was sent.
    HWND clicked_ = nullptr;
    DWORD clickTick_ = 0;
};

struct EnumState {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM parameter) {
    EnumState* state = reinterpret_cast<EnumState*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == state->processId && IsWindowVisible(window)) state->windows.push_back(window);
    return TRUE;
}

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
    EnumState state = {processId, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&state));
    return state.windows;
}

bool Driver::Start(const std::string& commandLine) {
    std::wstring line = Wide(commandLine);
    line.push_back(L'\0');
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
        Emit("{\"event\":\"error\",\"reason\":" + Json("cannot start: error " + std::to_string(GetLastError())) +
             ",\"command\":" + Json(commandLine) + "}");
        return false;
    }
    Emit("{\"event\":\"start\",\"command\":" + Json(commandLine) + ",\"pid\":" + std::to_string(process_.dwProcessId) +
         "}");
    return true;
}

void Driver::Poll() {
    for (HWND window : VisibleWindowsOf(process_.dwProcessId)) {
        if (reported_.insert(window).second) {
            sawWindow_ = true;
            ReportWindow(ReadWindow(window));
        }
    }
}

int Driver::Fail(const Command* command, const std::string& reason) {
    std::string line = "{\"event\":\"fail\",\"reason\":" + Json(reason);
    if (command) line += ",\"line\":" + std::to_string(command->line) + ",\"command\":" + Json(command->name);
    Emit(line + "}");
    DWORD code = 0;
    if (process_.hProcess && !Exited(code)) TerminateProcess(process_.hProcess, kExitFailed);
    return kExitFailed;
}

int Driver::TimeOut() {
    Emit("{\"event\":\"timeout\",\"seconds\":" + std::to_string(timeoutMs_ / 1000.0) + "}");
    TerminateProcess(process_.hProcess, kExitTimeout);
    return kExitTimeout;
}

bool Driver::FindControl(const std::string& key, bool byText, Control& found, std::string& error) {
    if (!current_ || !IsWindow(current_)) {
        error = "no current window";
        return false;
    }
    WindowState state = ReadWindow(current_);
    char* end = nullptr;
    long id = strtol(key.c_str(), &end, 0);
    bool numeric = !key.empty() && end && *end == 0;
    for (const Control& c : state.controls) {
        if (numeric && c.id == id) {
            found = c;
            return true;
        }
    }
    if (byText) {
        std::string wanted = Lower(WithoutAmpersands(key));
        for (const Control& c : state.controls) {
            if (Lower(ClassOf(c.window)) == "button" && Lower(WithoutAmpersands(c.text)) == wanted) {
                found = c;
                return true;
            }
        }
    }
    error = "no control " + key + " in window " + state.caption;
    return false;
}

int Driver::WaitForDialog(const Command& command, const std::string& wanted, bool clickThrough) {
    for (;;) {
        Poll();
        HWND page = nullptr;
        for (HWND window : VisibleWindowsOf(process_.dwProcessId)) {
            // The window a click has just ended may still be on the screen
            // for a moment; the next page of the same caption is not it.
            if (window == clicked_ && GetTickCount() - clickTick_ < kClickedWindowMs) continue;
            if (wanted.empty() && !clickThrough) {
                current_ = window;
                return 0;
            }
            if (!IsDialog(window)) continue;
            if (WindowText(window).find(wanted) != std::string::npos) {
                current_ = window;
                return 0;
            }
            HWND next = GetDlgItem(window, kNextButton);
            if (clickThrough && next && IsWindowEnabled(next) && IsWindowVisible(next)) page = window;
        }
        if (page) {
            Emit("{\"event\":\"next\",\"caption\":" + Json(WindowText(page)) + "}");
            PostMessageW(page, WM_COMMAND, MAKEWPARAM(kNextButton, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(page, kNextButton)));
            // The page goes before the next one is looked for.
            for (int i = 0; i < 100 && IsWindow(page) && IsWindowVisible(page); ++i) Sleep(50);
        }
        DWORD code = 0;
        if (Exited(code)) {
            Emit("{\"event\":\"exit\",\"code\":" + std::to_string(static_cast<long long>(code)) + "}");
            return Fail(&command, "program ended before the window appeared");
        }
        if (TimedOut()) return TimeOut();
        Sleep(50);
    }
}

int Driver::Execute(const Command& command) {
    const std::string& name = command.name;
    const std::vector<std::string>& args = command.args;
    auto need = [&](size_t n) { return args.size() >= n; };
    Emit("{\"event\":\"action\",\"line\":" + std::to_string(command.line) + ",\"command\":" + Json(name) +
         ",\"args\":" + Json(command.rest) + "}");

    if (name == "wait") return WaitForDialog(command, need(1) ? args[0] : std::string(), false);
    if (name == "next-until") {
        if (!need(1)) return Fail(&command, "next-until needs a caption");
        return WaitForDialog(command, args[0], true);
    }
    if (name == "sleep") {
        Sleep(need(1) ? static_cast<DWORD>(atoi(args[0].c_str())) : 100);
        Poll();
        return 0;
    }
    if (name == "dump") {
        if (!current_ || !IsWindow(current_)) return Fail(&command, "no current window");
        ReportWindow(ReadWindow(current_));
        return 0;
    }
    if (name == "expect-text") {
        if (!need(1)) return Fail(&command, "expect-text needs a text");
        // A window may set its texts after it is shown: the text has a few
        // seconds to appear, and the window as last read is reported when it
        // does not.
        const DWORD patience = GetTickCount();
        for (;;) {
            if (!current_ || !IsWindow(current_)) return Fail(&command, "no current window");
            WindowState state = ReadWindow(current_);
            if (state.caption.find(args[0]) != std::string::npos) return 0;
            for (const Control& c : state.controls) {
                if (c.text.find(args[0]) != std::string::npos) return 0;
            }
            if (GetTickCount() - patience >= kTextPatienceMs || TimedOut()) {
                ReportWindow(state);
                return Fail(&command, "text not found: " + args[0]);
            }
            Sleep(50);
        }
    }
    if (name == "expect-window") {
        if (!current_ || !IsWindow(current_)) return Fail(&command, "no current window");
        WindowState state = ReadWindow(current_);
        for (const std::string& s : args) {
            bool ok = s == "no-owner"  ? GetWindow(current_, GW_OWNER) == nullptr
                      : s == "owned"   ? GetWindow(current_, GW_OWNER) != nullptr
                      : s == "topmost" ? (GetWindowLongW(current_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0
                      : s.compare(0, 8, "caption=") == 0 ? state.caption == s.substr(8)
                      : s.compare(0, 6, "class=") == 0   ? Lower(state.className) == Lower(s.substr(6))
                                                         : false;
            if (!ok) return Fail(&command, "window is not " + s);
        }
        return 0;
    }
    if (name == "expect-control") {
        if (!need(1)) return Fail(&command, "expect-control needs an id");
        // The state that a command before it changes (a box ticked through
        // a posted click) may take a moment to follow.
        std::string missing;
        for (int attempt = 0; attempt <= kSettleTries; ++attempt) {
            if (attempt > 0) Sleep(kSettlePauseMs);
            Control c;
            std::string error;
            if (!FindControl(args[0], false, c, error)) return Fail(&command, error);
            missing.clear();
            for (size_t i = 1; i < args.size() && missing.empty(); ++i) {
                const std::string& s = args[i];
                bool ok = s == "enabled"     ? c.enabled
                          : s == "disabled"  ? !c.enabled
                          : s == "visible"   ? c.visible
                          : s == "hidden"    ? !c.visible
                          : s == "checked"   ? c.checked == BST_CHECKED
                          : s == "unchecked" ? c.checked == BST_UNCHECKED
                          : s.compare(0, 6, "class=") == 0 ? Lower(c.className) == Lower(s.substr(6))
                          : s.compare(0, 5, "text=") == 0  ? c.text == s.substr(5)
                                                           : false;
                if (!ok) missing = s;
            }
            if (missing.empty()) return 0;
        }
        return Fail(&command, "control " + args[0] + " is not " + missing);
    }
    if (name == "click") {
        if (!need(1)) return Fail(&command, "click needs a button");
        Control c;
        std::string error;
        if (!FindControl(args[0], true, c, error)) return Fail(&command, error);
        // A window may enable its buttons a moment after it is shown.
        for (int i = 0; i < kSettleTries && (!c.enabled || !c.visible); ++i) {
            Sleep(kSettlePauseMs);
            if (!FindControl(args[0], true, c, error)) return Fail(&command, error);
        }
        if (!c.enabled || !c.visible) return Fail(&command, "button " + args[0] + " is disabled or hidden");
        if (c.checked >= 0) {
            SendMessageTimeoutW(c.window, BM_SETCHECK, c.checked == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0,
                                SMTO_ABORTIFHUNG, kMessageTimeoutMs, nullptr);
        }
        PostMessageW(GetParent(c.window), WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), reinterpret_cast<LPARAM>(c.window));
        clicked_ = current_;
        clickTick_ = GetTickCount();
        return 0;
    }
    if (name == "check") {
        if (!need(2)) return Fail(&command, "check needs an id and on or off");
        Control c;
        std::string error;
        if (!FindControl(args[0], false, c, error)) return Fail(&command, error);
        WPARAM state = args[1] == "on" ? BST_CHECKED : BST_UNCHECKED;
        SendMessageTimeoutW(c.window, BM_SETCHECK, state, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, nullptr);
        PostMessageW(GetParent(c.window), WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), reinterpret_cast<LPARAM>(c.window));
        return 0;
    }
    if (name == "type") {
        if (!need(2)) return Fail(&command, "type needs an id and a text");
        Control c;
        std::string error;
        if (!FindControl(args[0], false, c, error)) return Fail(&command, error);
        std::wstring text = Wide(args[1]);
        SendMessageTimeoutW(c.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                            nullptr);
        return 0;
    }
    if (name == "select") {
        if (!need(2)) return Fail(&command, "select needs an id and an entry");
        Control c;
        std::string error;
        if (!FindControl(args[0], false, c, error)) return Fail(&command, error);
        bool combo = IsComboBox(c.className);
        if (!combo && !IsListBox(c.className)) return Fail(&command, "control " + args[0] + " is not a list");
        for (size_t i = 0; i < c.items.size(); ++i) {
            if (c.items[i] == args[1]) {
                SendMessageTimeoutW(c.window, combo ? CB_SETCURSEL : LB_SETCURSEL, i, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, nullptr);
                PostMessageW(GetParent(c.window), WM_COMMAND,
                             MAKEWPARAM(c.id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(c.window));
                return 0;
            }
        }
        return Fail(&command, "no entry " + args[1]);
    }
    if (name == "screenshot") {
        if (!need(1)) return Fail(&command, "screenshot needs a file name");
        if (!SaveScreenshot(DosPath(args[0].c_str()))) return Fail(&command, "cannot write " + args[0]);
        Emit("{\"event\":\"screenshot\",\"file\":" + Json(args[0]) + "}");
        return 0;
    }
    if (name == "key" || name == "expect-focus") {
        if (!need(1)) return Fail(&command, name + " needs an argument");
        if (!current_ || !IsWindow(current_)) return Fail(&command, "no current window");
        DWORD thread = GetWindowThreadProcessId(current_, nullptr);
        HWND focus = FocusOf(thread);
        if (name == "expect-focus") {
            // A key pressed just before takes a moment to move the focus.
            long id = strtol(args[0].c_str(), nullptr, 0);
            for (int i = 0; i < kSettleTries && !(focus && GetParent(focus) == current_ && GetDlgCtrlID(focus) == id);
                 ++i) {
                Sleep(kSettlePauseMs);
                focus = FocusOf(thread);
            }
            if (!focus || GetParent(focus) != current_ || GetDlgCtrlID(focus) != id) {
                return Fail(&command, "the focus is not on control " + args[0] + " (it is on " +
                                          (focus ? std::to_string(GetDlgCtrlID(focus)) : std::string("nothing")) +
                                          ")");
            }
            return 0;
        }
        std::string key = Lower(args[0]);
        HWND target = focus ? focus : current_;
        if (key.size() == 5 && key.compare(0, 4, "alt+") == 0) {
            // The character with Alt held (the context bit), which the
            // dialog's message loop takes as a control's mnemonic.
            PostMessageW(target, WM_SYSCHAR, static_cast<WPARAM>(key[4]), 0x20000001);
            clicked_ = current_;
            clickTick_ = GetTickCount();
            return 0;
        }
        WPARAM code = key == "enter" ? VK_RETURN : key == "escape" ? VK_ESCAPE : key == "tab" ? VK_TAB : 0;
        if (!code) return Fail(&command, "unknown key " + args[0]);
        // To the window with the focus, as the keyboard would: the dialog's
        // own message loop turns them into its navigation.
        PostMessageW(target, WM_KEYDOWN, code, 1);
        PostMessageW(target, WM_KEYUP, code, 0xC0000001);
        if (key != "tab") {
            clicked_ = current_;
            clickTick_ = GetTickCount();
        }
        return 0;
    }
    if (name == "close") {
        if (!current_ || !IsWindow(current_)) return Fail(&command, "no current window");
        PostMessageW(current_, WM_CLOSE, 0, 0);
        return 0;
    }
    return Fail(&command, "unknown command " + name);
}

int Driver::Run(const std::vector<Command>& script, std::string commandLine, double timeoutSeconds) {
    if (process_.hProcess) CloseHandle(process_.hProcess);
    if (process_.hThread) CloseHandle(process_.hThread);
    process_ = PROCESS_INFORMATION();
    noWindowAllowed_ = false;
    sawWindow_ = false;
    reported_.clear();
    current_ = nullptr;
    clicked_ = nullptr;
    int expectedExit = -1;
    bool expectExit = false;
    std::vector<const Command*> actions;
    for (const Command& c : script) {
        if (c.name == "run") {
            commandLine = c.rest;
        } else if (c.name == "timeout") {
            timeoutSeconds = c.args.empty() ? timeoutSeconds : atof(c.args[0].c_str());
        } else if (c.name == "expect-exit") {
            expectExit = true;
            expectedExit = c.args.empty() ? 0 : static_cast<int>(strtoll(c.args[0].c_str(), nullptr, 0));
        } else if (c.name == "expect-no-window") {
            noWindowAllowed_ = true;
        } else {
            actions.push_back(&c);
        }
    }
    if (commandLine.empty()) {
        Emit("{\"event\":\"error\",\"reason\":\"no program to run\"}");
        return kExitUsage;
    }
    // %DIR%: the folder of uidriver.exe, where the programs under test are.
    wchar_t self[MAX_PATH * 4] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4 - 1);
    std::string dir = Utf8(self);
    size_t slash = dir.find_last_of("\\/");
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    for (size_t at; (at = commandLine.find("%DIR%")) != std::string::npos;) commandLine.replace(at, 5, dir);

    timeoutMs_ = static_cast<DWORD>(timeoutSeconds * 1000.0);
    startTick_ = GetTickCount();
    if (!Start(commandLine)) return kExitUsage;

    for (const Command* command : actions) {
        int result = Execute(*command);
        if (result != 0) return result;
        if (noWindowAllowed_ && sawWindow_) return Fail(command, "the program showed a window");
    }
    DWORD code = 0;
    for (;;) {
        Poll();
        if (noWindowAllowed_ && sawWindow_) return Fail(nullptr, "the program showed a window");
        if (Exited(code)) break;
        if (TimedOut()) return TimeOut();
        Sleep(50);
    }
    Emit("{\"event\":\"exit\",\"code\":" + std::to_string(static_cast<long long>(code)) + "}");
    if (expectExit) {
        if (static_cast<int>(code) != expectedExit)
            return Fail(nullptr, "exit code " + std::to_string(static_cast<long long>(code)) + ", expected " +
                                     std::to_string(expectedExit));
        return 0;
    }
    return static_cast<int>(code);
}

bool ReadScriptFile(const char* path, std::vector<std::string>& lines) {
    FILE* file = _wfopen(Wide(DosPath(path)).c_str(), L"rb");
    if (!file) return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    fclose(file);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> lines;
    std::string commandLine;
    double timeoutSeconds = 30;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--script" && i + 1 < argc) {
            if (!ReadScriptFile(argv[++i], lines)) {
                Emit("{\"event\":\"error\",\"reason\":" + Json(std::string("cannot read script ") + argv[i]) + "}");
                return kExitUsage;
            }
        } else if (arg == "-c" && i + 1 < argc) {
            lines.push_back(argv[++i]);
        } else if (arg == "--timeout" && i + 1 < argc) {
            timeoutSeconds = atof(argv[++i]);
        } else if (arg == "--") {
            for (++i; i < argc; ++i) commandLine += (commandLine.empty() ? "" : " ") + std::string(argv[i]);
        } else {
            fprintf(stderr, "usage: uidriver [--script FILE] [-c LINE]... [--timeout SECONDS] [-- COMMAND...]\n");
            return kExitUsage;
        }
    }
    std::vector<Command> script;
    for (size_t i = 0; i < lines.size(); ++i) {
        Command command;
        std::string error;
        if (ParseLine(lines[i], static_cast<int>(i + 1), command, error)) {
            script.push_back(command);
        } else if (!error.empty()) {
            Emit("{\"event\":\"error\",\"reason\":" + Json(error) + "}");
            return kExitUsage;
        }
    }
    // One run per "run" line; what comes before the first belongs to it,
    // except a timeout, which is every run's.
    std::vector<std::vector<Command>> runs(1);
    bool sawRun = false;
    for (const Command& command : script) {
        if (command.name == "run") {
            if (sawRun) runs.emplace_back();
            sawRun = true;
        } else if (!sawRun && command.name == "timeout" && !command.args.empty()) {
            timeoutSeconds = atof(command.args[0].c_str());
            continue;
        }
        runs.back().push_back(command);
    }
    Driver driver;
    int result = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs.size() > 1)
            Emit("{\"event\":\"run\",\"number\":" + std::to_string(i + 1) + ",\"of\":" +
                 std::to_string(runs.size()) + "}");
        int code = driver.Run(runs[i], commandLine, timeoutSeconds);
        if (result == 0) result = code;
    }
    return result;
}
