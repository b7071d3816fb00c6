// Asking running applications to close (see CloseWindows.h).
#include "app/common/CloseWindows.h"

#include "system/Windows.h"
#include "ui/WindowText.h"

namespace {

// Carries both arguments of CloseListedWindows through the one LPARAM that EnumWindows hands to
// its callback. It can live on the caller's stack because EnumWindows returns after the last
// callback.
struct CloseRequest {
    const Array<AutoCloseEntry>* entries;
    byte kind;
};

BOOL CALLBACK CloseMatchingWindow(HWND window, LPARAM parameter) {
    const CloseRequest& request = *reinterpret_cast<const CloseRequest*>(parameter);
    const String className = ClassNameOf(window);
    String title = WindowTextOf(window);
    for (const AutoCloseEntry& entry : *request.entries) {
        if (!(entry.flags & request.kind)) continue;
        bool matches = (!entry.windowClass.IsEmpty() && entry.windowClass.Compare(className) == 0) ||
                       (!entry.windowTitle.IsEmpty() && entry.windowTitle.Equals(title));
        if (!matches) continue;
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        ShowWindow(window, SW_SHOW);
        BringWindowToTop(window);
        SetForegroundWindow(window);
        SetFocus(window);
        PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    }
    return TRUE;
}

}  // namespace

void CloseListedWindows(const Array<AutoCloseEntry>& entries, byte kind) {
    if (entries.IsEmpty()) return;
    CloseRequest request = {&entries, kind};
    EnumWindows(CloseMatchingWindow, reinterpret_cast<LPARAM>(&request));
}
