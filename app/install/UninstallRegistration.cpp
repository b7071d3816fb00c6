// The uninstaller file, the uninstall key and the saved background bitmap
// (see UninstallRegistration.h).
#include "app/install/UninstallRegistration.h"

#include "app/common/BackgroundWindow.h"
#include "app/common/ProgramHandles.h"
#include "app/common/RunContext.h"
#include "app/install/ProductFiles.h"
#include "app/install/RegistryEntries.h"
#include "app/install/SearchPath.h"
#include "app/journal/Journal.h"
#include "core/DibImage.h"
#include "core/TextFormat.h"
#include "format/InstallerSettings.h"
#include "format/ReplacementRules.h"
#include "app/common/UninstallFileText.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"
#include "system/Security.h"
#include "system/ShellFolders.h"
#include "ui/DibDrawing.h"

#include <aclapi.h>

namespace {

// Writes what a product leaves behind for its own removal: the uninstaller's program file, a
// registry key with the values it reads back, and a copy of the background bitmap, with tighter
// rights where the settings ask for them. RegisterIncompleteInstallation opens the key early and
// names the journal in it; RegisterUninstaller later fills the same key. Both build the key path
// and command lines through UninstallKeyName, UninstallerPath and UninstallerArguments, so the two
// stages agree. The flag uninstallerWritten in run.state lets WriteUninstallerFile be called from
// more than one place and still write once.
const char kBackgroundFileName[] = "Installer Background.BMP";

// The settings' background bitmap when it is one that can be drawn; an
// empty image otherwise.
DibImage BackgroundBitmap(const InstallerSettings& settings) {
    // The result of the load is not looked at: callers learn from IsEmpty whether there is
    // anything to draw.
    DibImage image;
    image.LoadFromMemory(settings.backgroundBitmap.CStr(), settings.backgroundBitmap.Length());
    return image;
}

bool HasBackgroundBitmap(const InstallerSettings& settings) { return !BackgroundBitmap(settings).IsEmpty(); }

// The leading decimal integer of a text (0 when it has none).
int32 LeadingInteger(const char* text) { return String::ParseInt(text, String::SkipLeadingSpace); }

// Splits at the first dot, and both numbers are written or removed together, so the key never
// pairs a new major number with an old minor one.
void WriteVersionNumbers(RegistryKey& key, const String& version) {
    int32 dot = version.FindChar('.');
    if (dot < 0) {
        // A version without parts: values a previous version left go.
        key.DeleteValue("VersionMajor");
        key.DeleteValue("VersionMinor");
        return;
    }
    // "2.15.3" has its first dot at 1: the major number is read from the start and gives 2, the
    // minor one from "15.3" and gives 15. What follows the second dot is not stored.
    key.WriteInteger("VersionMajor", LeadingInteger(version.CStr()), 0);
    key.WriteInteger("VersionMinor", LeadingInteger(version.CStr() + dot + 1), 0);
}

// Takes bytes and stores whole kilobytes, rounded down: 1536 bytes give 1.
void WriteEstimatedSize(RegistryKey& key, int64 requiredSpace) {
    int64 kilobytes = requiredSpace / 1024;
    // Sizes under 1024 bytes, negative ones and those whose kilobytes do not fit 32 bits remove
    // the value, so that a reused key does not go on showing an earlier size.
    if (requiredSpace < 0 || kilobytes < 1 || kilobytes > 0xFFFFFFFFLL) {
        key.DeleteValue("EstimatedSize");
        return;
    }
    DWORD value = static_cast<DWORD>(kilobytes);
    // Written raw because the upper half of the DWORD range would not fit the int32 that the other
    // numbers are cast to.
    key.WriteRaw("EstimatedSize", REG_DWORD, &value, sizeof(value));
}

// The key may hold an earlier installation's values, so each one that does not apply now is
// deleted rather than skipped; otherwise the uninstaller's window would mix two looks.
void WriteBackgroundValues(RegistryKey& key, const InstallerSettings& s) {
    key.WriteString("DisplayTitle", DisplayTitle(s), 0);
    key.WriteInteger("TitleColor", static_cast<int32>(s.titleColor), 0);
    key.WriteFloat("TitleSize", s.titleSize);
    key.WriteInteger("TopColor", static_cast<int32>(s.topColor), 0);
    const bool oneColour = s.topColor == s.bottomColor;
    // Equal top and bottom colours are stored as TopColor with MonoColor 1 and no BottomColor; a
    // gradient has all three, with MonoColor 0.
    if (oneColour) {
        key.DeleteValue("BottomColor");
    } else {
        key.WriteInteger("BottomColor", static_cast<int32>(s.bottomColor), 0);
    }
    key.WriteInteger("MonoColor", oneColour ? 1 : 0, 0);
    key.WriteInteger("TitleShadow", s.titleShadow, 0);
    key.WriteInteger("TitlePosition", s.titlePosition, 0);
    key.WriteString("TitleFont", s.titleFont, 0);
    key.WriteString("TaskbarText", s.taskbarText, 0);
    // The same two conditions as in SaveBackgroundForUninstaller: without a bitmap to save, no
    // bitmap values are stored either.
    if (s.Has(SettingsFlag::BackgroundBitmap) && HasBackgroundBitmap(s)) {
        key.WriteInteger("BitmapSize", s.bitmapSize, 0);
        // An index of -1 is expressed by the missing value, so a reader must take its absence as
        // -1 and not as index 0.
        if (s.bitmapTransparentIndex == -1) {
            key.DeleteValue("BitmapTPI");
        } else {
            key.WriteInteger("BitmapTPI", s.bitmapTransparentIndex, 0);
        }
        key.WriteInteger("StretchMode", s.stretchMode, 0);
    } else {
        key.DeleteValue("BitmapSize");
        key.DeleteValue("BitmapTPI");
        key.DeleteValue("StretchMode");
    }
}

bool ProtectionWanted(const RunContext& run) {
    return run.Has(SettingsFlag::GrantDirectoryRights) && run.Has(SettingsFlag::CreateUninstaller) &&
           !run.choices.uninstallFolder.IsBlank();
}

bool UninstallFolderIsInstallationFolder(const RunContext& run) {
    return SamePath(run.choices.uninstallFolder, run.choices.installationFolder);
}

// The code is a Win32 error code. A failure ends in the log only: the callers return nothing, so
// the run goes on.
void LogProtection(RunContext& run, const String& path, DWORD code) {
    String& log = run.log.logText;
    log.AppendFormat("Limiting rights to \"%s\" to administrators...", path.CStr());
    if (code == ERROR_SUCCESS) {
        log.Append("OK\r\n");
    } else {
        log.AppendFormat("FAILED code %d: %s\r\n\r\n", static_cast<int>(code), SystemErrorText(code).CStr());
    }
}

// Whether this run made the installation folder itself (the front end
// or the file step, through CreateFoldersForRun).
bool MadeInstallationFolder(const RunContext& run) {
    // The folder is looked up without trailing backslashes: "C:\App\" is searched as "C:\App". The
    // answer covers only folders made up to this moment, so it can change from false to true
    // during a run.
    String folder = run.choices.installationFolder;
    folder.RemoveTrailingRun('\\');
    return run.state.createdFolders.Contains(folder);
}

}  // namespace

String UninstallerPath(const RunContext& run) {
    return JoinPath(run.choices.uninstallFolder, run.settings.uninstallerFileName);
}

// The registry key, the /u: argument and the journal's file name all derive from this one name. A
// change here must keep them equal, or the uninstaller looks for a key or a journal that is not
// there.
String UninstallKeyName(const InstallerSettings& s) {
    return s.uninstallKeyName.IsEmpty() ? s.productName : s.uninstallKeyName;
}

// The quotes keep a name with spaces together as one argument.
String UninstallerArguments(const InstallerSettings& s) { return "/u:\"" + UninstallKeyName(s) + "\""; }

void ProtectUninstallFolder(RunContext& run) {
    // If both folders are the same, restricting it would take back the rights granted on the
    // installation folder; ProtectUninstallFile then acts on the single file instead. For a given
    // pair of folders at most one of the two does anything.
    if (!ProtectionWanted(run) || UninstallFolderIsInstallationFolder(run)) return;
    const String& folder = run.choices.uninstallFolder;
    // The folder must have been made before the call; a missing one is passed over without a log
    // line.
    if (!DirectoryExists(folder)) return;
    LogProtection(run, folder, RestrictToAdministrators(folder.CStr(), SE_FILE_OBJECT));
}

void ProtectUninstallFile(RunContext& run, const String& path) {
    if (!ProtectionWanted(run) || !UninstallFolderIsInstallationFolder(run) || !FileExists(path)) return;
    LogProtection(run, path, RestrictToAdministrators(path.CStr(), SE_FILE_OBJECT));
}

String UninstallerBackgroundPath(const String& uninstallFolder) {
    return JoinPath(uninstallFolder, kBackgroundFileName);
}

void SaveBackgroundForUninstaller(RunContext& run) {
    const InstallerSettings& s = run.settings;
    if (!s.Has(SettingsFlag::BackgroundBitmap)) return;
    DibImage image = BackgroundBitmap(s);
    if (image.IsEmpty()) return;
    String path = UninstallerBackgroundPath(run.choices.uninstallFolder);
    // KeepBeforeWriting puts an existing bitmap aside and journals it first; if that fails nothing
    // is overwritten. The file is recorded for removal only once it has been saved.
    if (KeepBeforeWriting(run, path) && SaveDibToFile(image, path)) {
        run.uninstallData.RecordForUninstall(path, RemoveFileRecord);
        // The uninstaller reads it back while elevated.
        ProtectUninstallFile(run, path);
    }
}

bool WriteUninstallerFile(RunContext& run) {
    if (!run.Has(SettingsFlag::CreateUninstaller) || run.state.uninstallerWritten) return true;
    // Set before the write, so a second call returns true without trying again. Only the first
    // call can report a failure, and its caller has to act on it.
    run.state.uninstallerWritten = true;
    // existed = true: an old uninstaller that is running is replaced at
    // the next restart.
    bool replacedAtRestart = false;
    const String& image = run.state.uninstallerImage;
    const String uninstaller = UninstallerPath(run);
    // Has to be asked before the write, after which the file is there in either case.
    run.state.uninstallerCreated = GetAttributes(uninstaller) == INVALID_FILE_ATTRIBUTES;
    // A replacement put off to the next restart counts as success, even when the write itself
    // returns false.
    return WriteProductFile(run, uninstaller, image.CStr(), image.Length(), DateTimeOf(run.settings.uninstallerTime),
                            run.log.errorText, 0, true, replacedAtRestart, UninstallFileSecurity(run.settings)) ||
           replacedAtRestart;
}

String UninstallKeyFullPath(const InstallerSettings& settings) {
    return String(ScopeRootName(ScopeOfSettings(settings))) + "\\" + UninstallKeyPath + "\\" + UninstallKeyName(settings);
}

bool RegisterIncompleteInstallation(RunContext& run) {
    const InstallerSettings& s = run.settings;
    const String keyPath = String(UninstallKeyPath) + "\\" + UninstallKeyName(s);
    // A key whose folder its uninstaller refuses goes first, with every
    // value of the run that wrote it: no rollback brings it back.
    RegistryKey key;
    const HKEY root = ScopeRoot(run.scope);
    // Deleted before the open, so that the open makes a new key and the code below fills it as one
    // that is not ours.
    if (run.choices.previousKeyRefused) key.DeleteKeyPath(root, keyPath.CStr(), 0);
    SetLastError(0);
    const int opened = key.Open(root, keyPath.CStr(), 0, RegistryKey::ReadWriteAccess);
    if (opened == RegistryKey::OpenFailed) return false;
    // A previous installation's key keeps its values until the commit; it
    // only names the journal. A new key (or one of another folder) shows
    // the product with what its uninstaller needs to find the journal.
    const String name = JournalFileName(UninstallKeyName(s));
    // With the subfolder "Setup" the value becomes "Setup\Install-<hash>.journal", without one
    // just the file name. No full path is stored.
    const String journal = s.uninstallSubdir.IsBlank() ? name : JoinPath(s.uninstallSubdir, name);
    // Only an existing key with the same folder and the same subfolder counts as this
    // installation's own; a difference in either means its uninstall strings may lead elsewhere.
    const bool ours = opened == RegistryKey::OpenedExisting &&
                      SamePath(key.ReadString("InstallLocation", "", 0), run.choices.installationFolder) &&
                      key.ReadString("UninstallSubdir", "", 0).CompareNoCase(s.uninstallSubdir) == 0;
    if (!ours) {
        const String uninstaller = UninstallerPath(run);
        const String arguments = UninstallerArguments(s);
        key.WriteString("DisplayName", s.productName, 0);
        key.WriteString("UninstallString", "\"" + uninstaller + "\" " + arguments, 0);
        key.WriteString("QuietUninstallString", "\"" + uninstaller + "\" /a " + arguments, 0);
        key.WriteString("InstallLocation", run.choices.installationFolder, 0);
        key.WriteString("UninstallSubdir", s.uninstallSubdir, RegistryKey::DeleteWhenEmpty);
        // Stored as decimal text because the flags are converted as a 64-bit number, too wide for
        // a DWORD.
        key.WriteString("ProductFlags", String::FromInt64(static_cast<int64>(run.choices.flags)), 0);
        key.WriteInteger("InstallFolderMade", MadeInstallationFolder(run) ? 1 : 0, RegistryKey::DeleteWhenEmpty);
    }
    // Written for old and new keys alike, and the only write that decides the result.
    return key.WriteString(kJournalValue, journal, 0);
}

bool RegisterUninstaller(RunContext& run) {
    const InstallerSettings& s = run.settings;
    if (!run.Has(SettingsFlag::CreateUninstaller)) return true;
    String& errorText = run.log.errorText;
    const String installFolder = run.choices.installationFolder;
    const String uninstaller = UninstallerPath(run);
    const String arguments = UninstallerArguments(s);

    // A failed write returns before the key is touched, so no values are written for an
    // uninstaller that could not be put in place.
    if (!WriteUninstallerFile(run)) return false;

    bool ok = true;
    String reason;
    SetLastError(0);
    RegistryKey key;
    String keyPath = String(UninstallKeyPath) + "\\" + UninstallKeyName(s);
    const HKEY root = ScopeRoot(run.scope);
    // The key keeps the default security it inherits: the elevated
    // uninstaller runs what it names.
    if (key.Open(root, keyPath.CStr(), 0, RegistryKey::ReadWriteAccess) == RegistryKey::OpenFailed) {
        reason = LastSystemErrorText();
        ok = false;
    } else {
        // With this flag an empty setting removes the value, so nothing of a previous version
        // survives in a reused key.
        const uint32 deleteEmpty = RegistryKey::DeleteWhenEmpty;
        const String uninstallString = "\"" + uninstaller + "\" " + arguments;
        if (!key.WriteString("UninstallString", uninstallString, 0)) reason = LastSystemErrorText();
        key.WriteString("QuietUninstallString", "\"" + uninstaller + "\" /a " + arguments, 0);
        key.WriteString("DisplayName", s.productName, 0);
        key.WriteString("InstallSource", InstallerFilepath(), 0);
        key.WriteString("DisplayVersion", s.productVersion, deleteEmpty);
        key.WriteString("Publisher", s.publisher, deleteEmpty);
        WriteVersionNumbers(key, s.productVersion);
        key.WriteString("ProductRegistry", s.productRegistry, deleteEmpty);
        key.WriteString("ProductStartMenu", run.choices.startMenuFolder, deleteEmpty);
        key.WriteString("SharedPath", s.sharedPath, deleteEmpty);
        key.WriteString("ProductFonts", run.state.productFonts, deleteEmpty);
        key.WriteString("ProductFlags", String::FromInt64(static_cast<int64>(run.choices.flags)), 0);
        // Uninstall.DAT, saved after the key, and Install.LOG are UTF-8.
        RecordUtf8FileTexts(key);
        key.WriteString("UninstallBatch1", s.uninstallBatch1, deleteEmpty);
        key.WriteString("UninstallBatch2", s.uninstallBatch2, deleteEmpty);
        key.WriteString("SharedFiles", run.state.sharedFilesText, deleteEmpty);
        // Kept from an earlier run: the key is removed by the uninstaller
        // of the product that made it.
        if (run.state.sharedDllsKeyMade) key.WriteInteger("SharedDllsKeyMade", 1, 0);
        // Whether the installation made its folder: only such a folder
        // may go as a whole (RemoveWholeInstallFolder). A reinstallation
        // keeps the first installation's answer.
        const bool folderMade = run.choices.reinstall ? key.ReadInteger("InstallFolderMade", 0, 0) != 0
                                                      : MadeInstallationFolder(run);
        // Missing and 0 mean the same, since the read above defaults to 0. That read must come
        // before this write. Where RegisterIncompleteInstallation had to fill the key anew, a
        // reinstallation reads back the answer written there.
        key.WriteInteger("InstallFolderMade", folderMade ? 1 : 0, deleteEmpty);
        key.WriteString("UninstallSubdir", s.uninstallSubdir, deleteEmpty);
        key.WriteInteger("ShortcutMode", s.shortcutMode, deleteEmpty);
        key.WriteString("NotifyURL", s.notifyUrlUninstall, deleteEmpty);
        WriteEstimatedSize(key, run.choices.requiredSpace);
        WriteBackgroundValues(key, s);
        WriteSearchPathRecord(key, run.state.searchPathRecord);

        WriteRegistryEntries(run, key);

        // Written after WriteRegistryEntries, so the folder and the date are the final ones
        // whatever that call did with the key.
        key.WriteString("InstallLocation", installFolder, 0);
        key.WriteString("InstallDate", FormatNow(nullptr), 0);

        // The success of the whole key is judged by this one value: the other writes are not
        // checked one by one. Reading it back also notices a change made after it was written.
        String stored = key.ReadString("UninstallString", "", 0);
        if (!stored.Equals(uninstallString)) ok = false;
    }

    // Read back by a later installation when the uninstall key is gone; a
    // value name without a key path stores nothing.
    WritePrefixedValue(s.previousLocationValue.CStr(), installFolder);

    // The reason can be empty, for instance when the write succeeded but the value read back
    // differs; then only the general message is added.
    if (!ok) {
        reason.Trim();
        if (!reason.IsEmpty()) errorText.AppendFormat("System error: %s\r\n\r\n", reason.CStr());
        errorText.Append(
            "Unable to save the uninstall information to the registry.  Uninstall will not work properly.\r\n\r\n");
    }
    return ok;
}
