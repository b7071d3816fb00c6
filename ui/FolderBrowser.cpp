// The folder browser (see FolderBrowser.h).
#include "ui/FolderBrowser.h"

#include <shlobj.h>

#include "system/PathName.h"
#include "system/SystemInfo.h"
#include "system/WideText.h"

namespace {

#ifndef BIF_NEWDIALOGSTYLE
#define BIF_NEWDIALOGSTYLE 0x40
#endif
#ifndef BIF_SHAREABLE
#define BIF_SHAREABLE 0x8000
#endif

const UINT_PTR kReselectTimer = 1;
// Milliseconds the tree is given to fill before the start folder is selected again.
const UINT kReselectDelay = 400;

// The folder the open browser starts at, as UTF-16 (one browser at a time:
// it is modal on the main thread).
String g_startPath;

LPARAM StartPath() { return reinterpret_cast<LPARAM>(g_startPath.CStr()); }

void CALLBACK Reselect(HWND browser, UINT, UINT_PTR timer, DWORD) {
    KillTimer(browser, timer);
    PostMessageW(browser, BFFM_SETSELECTIONW, TRUE, StartPath());
}

int CALLBACK BrowserEvent(HWND browser, UINT message, LPARAM, LPARAM) {
    if (message != BFFM_INITIALIZED) return 0;
    // No "?" button: there is no help to show.
    SetWindowLongPtrW(browser, GWL_EXSTYLE, GetWindowLongPtrW(browser, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
    SetWindowLongPtrW(browser, GWL_STYLE, GetWindowLongPtrW(browser, GWL_STYLE) & ~DS_CONTEXTHELP);
    if (!g_startPath.IsEmpty()) {
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, StartPath());
        // Windows 7's tree scrolls the selection out of view as it fills;
        // selecting it again a little later brings it back.
        if (IsWindows7() && IsWorkstation()) SetTimer(browser, kReselectTimer, kReselectDelay, Reselect);
    }
    return 0;
}

// Gives the shell's folder number for the root bits. NoRoot and unknown values give -1, which
// BrowseForFolder takes as no root.
int RootFolderId(uint32 root) {
    switch (root) {
        case BrowseOption::ComputerRoot: return CSIDL_DRIVES;
        case BrowseOption::UserProgramsRoot: return CSIDL_PROGRAMS;
        case BrowseOption::AllUsersProgramsRoot: return CSIDL_COMMON_PROGRAMS;
        default: return -1;
    }
}

String PathOf(LPCITEMIDLIST item) {
    // The shell writes at most MAX_PATH characters.
    wchar_t path[MAX_PATH + 1] = L"";
    if (!item || !SHGetPathFromIDListW(item, path)) return String();
    return Utf8FromWide(path);
}

}  // namespace

bool BrowseForFolder(HWND owner, String& path, const char* title, uint32 options) {
    LPITEMIDLIST root = nullptr;
    int rootId = RootFolderId(options & BrowseOption::RootMask);
    if (rootId >= 0 && FAILED(SHGetSpecialFolderLocation(owner, rootId, &root))) root = nullptr;
    const bool relative = (options & BrowseOption::RelativeToRoot) != 0;
    String rootPath = relative ? PathOf(root) : String();
    if (relative && rootPath.IsEmpty()) {
        if (root) CoTaskMemFree(root);
        return false;
    }

    g_startPath = Utf16FromUtf8(relative ? JoinPath(rootPath, path) : path);
    wchar_t displayName[MAX_PATH + 1] = L"";
    WideText titleText(title);
    BROWSEINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.hwndOwner = owner;
    info.pidlRoot = root;
    info.pszDisplayName = displayName;
    info.lpszTitle = titleText.OrNull();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (!(options & BrowseOption::NoSharedFolders)) info.ulFlags |= BIF_SHAREABLE;
    if (options & BrowseOption::EditBox) info.ulFlags |= BIF_EDITBOX;
    info.lpfn = BrowserEvent;
    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    g_startPath.Clear();
    if (root) CoTaskMemFree(root);
    if (!chosen) return false;
    String folder = PathOf(chosen);
    CoTaskMemFree(chosen);
    if (folder.IsEmpty()) return false;

    if (relative) {
        String below;
        if (!PathBelow(rootPath, folder, below)) return false;
        folder = below;
    }
    path = folder;
    return true;
}

bool PathBelow(const String& root, const String& path, String& relative) {
    String prefix = root;
    if (prefix.IsEmpty()) return false;
    if (!prefix.EndsWithChar('\\')) prefix.Append('\\');
    if (path.Length() <= prefix.Length() || !StartsWithIgnoringCase(path, prefix)) return false;
    relative = String(path.CStr() + prefix.Length());
    return true;
}
