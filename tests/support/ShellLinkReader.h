// Reads a saved shell link back through the shell's own link object
// (IShellLinkA loaded through IPersistFile), for tests that check what a
// link starts. The caller has initialised COM on the thread.
#pragma once

#include <string>

#include <windows.h>

#include <shlobj.h>

namespace test_support {

struct LinkContents {
    std::string target, arguments, workingDir, icon;
    int iconIndex = -1;
};

inline bool ReadLink(const std::string& path, LinkContents& out) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        return false;
    }
    IPersistFile* file = nullptr;
    bool ok = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            char text[MAX_PATH * 2];
            link->GetPath(text, sizeof(text), nullptr, SLGP_RAWPATH);
            out.target = text;
            link->GetArguments(text, sizeof(text));
            out.arguments = text;
            link->GetWorkingDirectory(text, sizeof(text));
            out.workingDir = text;
            link->GetIconLocation(text, sizeof(text), &out.iconIndex);
            out.icon = text;
            ok = true;
        }
        file->Release();
    }
    link->Release();
    return ok;
}

}  // namespace test_support
