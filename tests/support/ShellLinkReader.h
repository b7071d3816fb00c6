// Reads a saved shell link back through the shell's own link object
// (IShellLinkW loaded through IPersistFile), for tests that check what a
// link starts. Texts are UTF-8, converted by Windows's own UTF-8 code page.
// The caller has initialised COM on the thread.
#pragma once

#include <string>

#include <windows.h>

#include <shlobj.h>

#include "support/UnicodeNames.h"

namespace test_support {

struct LinkContents {
    std::string target, arguments, workingDir, icon;
    // The target as the link's item list names it (empty without one).
    std::string listedTarget;
    int iconIndex = -1;
};

inline bool ReadLink(const std::string& path, LinkContents& out) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return false;
    }
    IPersistFile* file = nullptr;
    bool ok = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(WideOf(path).c_str(), STGM_READ))) {
            WCHAR text[MAX_PATH * 2];
            text[0] = 0;
            link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
            out.target = Utf8Of(text);
            text[0] = 0;
            link->GetArguments(text, MAX_PATH * 2);
            out.arguments = Utf8Of(text);
            text[0] = 0;
            link->GetWorkingDirectory(text, MAX_PATH * 2);
            out.workingDir = Utf8Of(text);
            text[0] = 0;
            link->GetIconLocation(text, MAX_PATH * 2, &out.iconIndex);
            out.icon = Utf8Of(text);
            LPITEMIDLIST items = nullptr;
            if (SUCCEEDED(link->GetIDList(&items)) && items) {
                text[0] = 0;
                if (SHGetPathFromIDListW(items, text)) out.listedTarget = Utf8Of(text);
                CoTaskMemFree(items);
            }
            ok = true;
        }
        file->Release();
    }
    link->Release();
    return ok;
}

}  // namespace test_support
