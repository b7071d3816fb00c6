// Shell links through the shell's COM link object (see ShellLink.h).
#include "system/ShellLink.h"

#include <string.h>

#include "system/ComInterface.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/WideText.h"
#include "system/Windows.h"

#include <shlobj.h>

namespace {

// Builds a .lnk file by filling a COM link object and then asking the same object for IPersistFile
// to write it to disk. The desktop and programs functions only choose the folder, join the name to
// it and pass on to CreateShellLink, which may add the extension to the caller's path. COM must
// already be running on the thread, because the link object is created in-process.
const CLSID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace

String LinkWorkingDirectory(const char* workingDir) {
    String folder(workingDir);
    folder.Trim();
    folder.RemoveTrailingRun('\\');
    if (folder.Length() == 2 && folder.CharAt(1) == ':') {
        char letter = String::UpperChar(folder.CharAt(0));
        if (letter >= 'A' && letter <= 'Z') folder.Append('\\');
    }
    return folder;
}

bool CreateShellLink(String& linkPath, const char* target, const char* arguments, const char* workingDir,
                     const char* iconFile) {
    // COM reports failure through its HRESULT, so an older error code is cleared here lest the
    // caller take it for this link's.
    SetLastError(ERROR_SUCCESS);
    ComInterface<IShellLinkW> link;
    if (FAILED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, kShellLinkW, link.OutVoid())) ||
        !link.pointer) {
        return false;
    }
    WideText targetPath(target ? target : "");
    link->SetPath(targetPath);
    // Index 0 picks the first icon of whichever file is named.
    link->SetIconLocation(iconFile && *iconFile ? WideText(iconFile) : targetPath, 0);
    if (arguments && *arguments) link->SetArguments(WideText(arguments));
    String folder = LinkWorkingDirectory(workingDir);
    if (!folder.IsEmpty()) link->SetWorkingDirectory(WideText(folder));

    ComInterface<IPersistFile> file;
    if (FAILED(link->QueryInterface(kPersistFile, file.OutVoid())) || !file.pointer) return false;

    // A title that only holds ".lnk" somewhere ("Notes.lnk Viewer", a
    // folder "Tools.lnk") still needs the extension.
    if (!ExtensionEquals(linkPath, "lnk")) linkPath.Append(".LNK");
    // A failure shows when the link is saved.
    String linkFolder = ParentDirectoryOf(linkPath);
    if (!linkFolder.IsEmpty()) CreateDirectories(linkFolder);

    // The link's path in characters, as MAX_PATH counts them.
    WideText widePath(linkPath);
    // MAX_PATH (260) includes the terminating null, so 259 characters pass and 260 are refused.
    if (widePath.Length() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return SUCCEEDED(file->Save(widePath, TRUE));
}

bool CreateDesktopLink(const char* name, const char* target, const char* arguments, const char* workingDir,
                       const char* iconFile, bool allUsers, String& linkPath) {
    linkPath = JoinPath(allUsers ? DesktopAllDir() : DesktopDir(), name);
    return CreateShellLink(linkPath, target, arguments, workingDir, iconFile);
}

bool CreateProgramsLink(const char* name, const char* target, const char* arguments, const char* workingDir,
                        const char* iconFile, bool allUsers, String& linkPath, String& secondLinkPath) {
    secondLinkPath.Clear();
    linkPath = JoinPath(allUsers ? SMProgramsAllDir() : SMProgramsDir(), name);
    // The link's path as asked for; creating the link may change linkPath.
    const String firstRequested(linkPath);
    bool created = CreateShellLink(linkPath, target, arguments, workingDir, iconFile);
    if (allUsers && IsWindows95Or98()) {
        String second = JoinPath(SMProgramsDir(), name);
        // Compared with the path before CreateShellLink touched it: "App" may have become
        // "App.LNK" in linkPath, and the two would then differ even for the same folder. When both
        // folders are the same, no second link is written.
        if (!EqualIgnoringCase(second, firstRequested)) {
            CreateShellLink(second, target, arguments, workingDir, iconFile);
            secondLinkPath = second;
        }
    }
    // Only the first link decides the result; the user's copy does not change it.
    return created;
}
