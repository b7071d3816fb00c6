// Shared files, COM servers, type libraries and binding (see SharedFiles.h).
#include "app/install/SharedFiles.h"

#include "app/common/MessageBoxes.h"
#include "app/common/RunContext.h"
#include "format/InstallerSettings.h"
#include "system/DirectoryListing.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/SystemLibrary.h"
#include "system/WideText.h"
#include "system/Windows.h"

#include <ole2.h>

namespace {

// The type-library service and the image helper: from the system folder,
// by full path, never through a search of the installer's own folder.
ProcessSystemLibrary g_oleaut32("oleaut32.dll");
ProcessSystemLibrary g_imagehlp("imagehlp.dll");

typedef HRESULT(WINAPI* LoadTypeLibFunction)(const OLECHAR*, ITypeLib**);
typedef HRESULT(WINAPI* RegisterTypeLibFunction)(ITypeLib*, const OLECHAR*, const OLECHAR*);
typedef HRESULT(WINAPI* UnRegisterTypeLibFunction)(REFGUID, WORD, WORD, LCID, SYSKIND);
typedef HRESULT(STDAPICALLTYPE* ServerRegistrationFunction)();
typedef BOOL(WINAPI* BindImageExFunction)(DWORD, PCSTR, PCSTR, PCSTR, void*);

// Type-library paths: at most 260 characters.
const int kTypeLibraryPathLimit = 260;

// BindImageEx's flag for the Windows 95 family, whose loader cannot use
// the newer bound-import table.
const DWORD kBindNoBoundImports = 0x1;

// The path for the type-library calls; false when it is too long for them.
bool FitsTypeLibraryCalls(const WideText& path) {
    if (path.Length() <= kTypeLibraryPathLimit) return true;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

// Loads a library by full path; its own folder is searched for the DLLs it
// imports, then the system folder, never the installer's.
HMODULE LoadLibraryOfFile(const String& path) { return LoadLibraryOfPath(path.CStr(), LibraryLoadFlags(true)); }

// Loads and registers one type library; on failure the last error holds
// the reason.
bool RegisterTypeLibrary(const String& path) {
    auto loadTypeLib = g_oleaut32.Entry<LoadTypeLibFunction>("LoadTypeLib");
    auto registerTypeLib = g_oleaut32.Entry<RegisterTypeLibFunction>("RegisterTypeLib");
    if (!loadTypeLib || !registerTypeLib) return false;
    WideText wide(path);
    if (!FitsTypeLibraryCalls(wide)) return false;
    ITypeLib* library = nullptr;
    HRESULT result = loadTypeLib(wide, &library);
    if (SUCCEEDED(result)) {
        result = registerTypeLib(library, wide, nullptr);
        library->Release();
    }
    if (FAILED(result)) SetLastError(static_cast<DWORD>(result));
    return SUCCEEDED(result);
}

// Takes the registration of the type library in the file away, under the
// identity, version and locale the file itself gives.
void UnregisterTypeLibrary(const String& path) {
    auto loadTypeLib = g_oleaut32.Entry<LoadTypeLibFunction>("LoadTypeLib");
    auto unregisterTypeLib = g_oleaut32.Entry<UnRegisterTypeLibFunction>("UnRegisterTypeLib");
    if (!loadTypeLib || !unregisterTypeLib) return;
    WideText wide(path);
    if (!FitsTypeLibraryCalls(wide)) return;
    ITypeLib* library = nullptr;
    if (FAILED(loadTypeLib(wide, &library))) return;
    TLIBATTR* attributes = nullptr;
    if (SUCCEEDED(library->GetLibAttr(&attributes))) {
        unregisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                          attributes->syskind);
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
}

// Calls one of a COM server's registration entry points. False when the
// file cannot be loaded; missing is set when it lacks the entry point. The
// entry point's own result is not examined.
bool CallServerEntry(const String& path, const char* name, bool& missing) {
    missing = false;
    HMODULE module = LoadLibraryOfFile(path);
    if (!module) return false;
    auto entry = GetEntryPoint<ServerRegistrationFunction>(module, name);
    if (entry) {
        entry();
    } else {
        missing = true;
    }
    FreeLibrary(module);
    return true;
}

// The key of the counts. The installation makes it where it is missing (a
// trimmed system image, Wine): a missing key holds no counts, and without
// it no shared file would ever be counted, so the uninstaller would leave
// every one behind. The uninstaller only opens it. The installation that
// makes it says so in its uninstall key (SharedDllsKeyMade); its
// uninstaller removes the key again once no value is left in it. Returns a
// RegistryKey::OpenResult.
int OpenSharedDlls(RegistryKey& key, bool create) {
    return key.Open(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, create ? 0u : static_cast<unsigned>(RegistryKey::OpenOnly),
                    RegistryKey::ReadWriteAccess);
}

// Whether path lies in a folder this installation opens to all users (the
// installation folder with GrantDirectoryRights, the shared folder when its
// rights are granted too): any user may have replaced what lies there, so
// no process of ours loads it. The builder refuses such destinations; a /d:
// folder or a changed setting can still lead here.
bool InFolderOpenToAllUsers(const RunContext& run, const String& path) {
    if (!run.Has(SettingsFlag::GrantDirectoryRights)) return false;
    const String file = CanonicalPath(path);
    auto inside = [&file](const String& folder) {
        if (folder.IsBlank()) return false;
        String canonical = CanonicalPath(folder);
        canonical.RemoveTrailingRun('\\');
        return file.Length() > canonical.Length() && file.Compare(canonical, true, canonical.Length()) == 0 &&
               file.CharAt(canonical.Length()) == '\\';
    };
    if (inside(run.choices.installationFolder)) return true;
    return run.Has(SettingsFlag::GrantSharedDirectoryRights) && inside(run.settings.sharedPath);
}

const char kOpenFolderRefusal[] = "Refused: the folder is open to all users\r\n";

}  // namespace

void CountSharedFiles(RunContext& run) {
    // A reinstallation counts only what it adds: an entry of the previous
    // run that it lists again keeps its count (one for the product), and one
    // it lists no more is taken back at the commit, when the run can no
    // longer be undone.
    Array<SharedFileEntry> previous;
    if (run.choices.reinstall) ParseSharedFileList(run.choices.previousSharedFiles, previous);
    ValueArray<bool> listedAgain;
    listedAgain.SetCount(previous.Count());
    for (int32 i = 0; i < previous.Count(); ++i) listedAgain[i] = false;
    Array<String> added;
    String text;
    for (auto* node = run.state.sharedFiles.First(); node; node = node->next) {
        const String& entry = node->element;
        // Every file of the list counts, written or found up to date.
        const String path = SplitSharedFileEntry(entry).path;
        bool again = false;
        for (int32 i = 0; i < previous.Count() && !again; ++i) {
            again = !listedAgain[i] && previous[i].path.CompareNoCase(path) == 0;
            if (again) listedAgain[i] = true;
        }
        if (!again) added.Append(path);
        AppendSharedFileItem(text, entry);
    }
    if (!added.IsEmpty()) {
        RegistryKey key;
        const int opened = OpenSharedDlls(key, true);
        if (opened == RegistryKey::OpenFailed) {
            run.log.errorText.Append("Registry error: unable to increment shared file reference counts.\r\n\r\n");
            return;
        }
        if (opened == RegistryKey::CreatedNew) run.state.sharedDllsKeyMade = true;
        for (const String& path : added) key.WriteInteger(path.CStr(), key.ReadInteger(path.CStr(), 0, 0) + 1, 0);
    }
    run.state.sharedFilesText = text;
    run.state.sharedFilesDropped.Clear();
    for (int32 i = 0; i < previous.Count(); ++i) {
        if (!listedAgain[i]) AppendSharedFileItem(run.state.sharedFilesDropped, SharedFileEntryText(previous[i]));
    }
}

void RegisterComServers(RunContext& run) {
    String& log = run.log.logText;
    for (auto* node = run.state.comServers.First(); node; node = node->next) {
        const String& path = node->element;
        log.AppendFormat("Registering COM File \"%s\"...", path.CStr());
        bool missing = false;
        if (InFolderOpenToAllUsers(run, path)) {
            log.Append(kOpenFolderRefusal);
        } else if (!CallServerEntry(path, "DllRegisterServer", missing)) {
            log.Append("LoadLibrary() Failed\r\n");
        } else if (missing) {
            log.Append("GetProcAddress(\"DllRegisterServer\") Failed\r\n");
        } else {
            log.Append("OK\r\n");
        }
    }
    for (auto* node = run.state.typeLibraries.First(); node; node = node->next) {
        const String& path = node->element;
        log.AppendFormat("Registering Type Library \"%s\"...", path.CStr());
        if (InFolderOpenToAllUsers(run, path)) {
            log.Append(kOpenFolderRefusal);
        } else if (RegisterTypeLibrary(path)) {
            log.Append("OK\r\n");
        } else {
            DWORD error = GetLastError();
            log.Append("FAILED\r\n");
            // The type-library service fails with codes of its own, which
            // not every system has a text for: then the code itself.
            String reason = SystemErrorText(error);
            if (reason.IsBlank()) reason.AppendFormat("Error 0x%08lX", static_cast<unsigned long>(error));
            log.Append(reason);
            if (!log.EndsWithLineBreak()) log.Append("\r\n");
        }
    }
}

void BindExecutable(String& logText, const String& path) {
    DateTime lastWrite;
    const bool timeKnown = LastWriteTimeOfPath(path, lastWrite);
    auto bindImage = g_imagehlp.Entry<BindImageExFunction>("BindImageEx");
    bool bound = false;
    if (bindImage) {
        bound = bindImage(IsWindows95Or98() ? kBindNoBoundImports : 0, path.CStr(), nullptr, nullptr, nullptr) != 0;
    } else {
        SetLastError(ERROR_PROC_NOT_FOUND);
    }
    // Binding rewrites the import table only: to the product the file is
    // still the one it installed, so it keeps the archive's time.
    DWORD error = GetLastError();
    if (bound && timeKnown) SetFileLastWriteTime(path, lastWrite);
    logText.Append("Binding ");
    logText.Append(path);
    logText.Append(" : ");
    if (bound) {
        logText.Append("OK\r\n");
    } else {
        logText.Append("FAILED\r\n");
        logText.Append(SystemErrorText(error));
    }
}

bool ReleaseSharedFileCounts(const Array<SharedFileEntry>& entries, bool askFirst, bool keyMadeByProduct,
                             String& errorText) {
    RegistryKey key;
    if (OpenSharedDlls(key, false) == RegistryKey::OpenFailed) {
        errorText.Append("REGISTRY ERROR:  Unable to adjust shared file reference counts.\r\n\r\n");
        return false;
    }
    for (const SharedFileEntry& entry : entries) {
        const String& path = entry.path;
        const char* name = path.CStr();
        if (!key.ValueExists(name)) continue;
        int32 count = key.ReadInteger(name, 0, 0);
        if (count > 0) {
            --count;
            key.WriteInteger(name, count, RegistryKey::DeleteWhenEmpty);
            if (count > 0) continue;
        }
        if (entry.keep) continue;
        if (entry.comServer) {
            bool missing = false;
            CallServerEntry(path, "DllUnregisterServer", missing);
        }
        if (entry.typeLibrary) UnregisterTypeLibrary(path);
        if (!FileExists(path)) continue;
        if (askFirst && !AskYesNo(FormatString(StringRow::RemoveSharedFileQuestion, path).CStr(),
                                  LookUpString(StringRow::SharedFileCaption).CStr())) {
            continue;
        }
        RemoveFile(path, DeleteNow);
    }
    key.Close();
    if (keyMadeByProduct) {
        RegistryKey remover;
        remover.DeleteKeyPath(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, RegistryKey::OnlyIfEmpty);
    }
    return true;
}
