// Reading the uninstall key and Uninstall.DAT (see UninstallInfo.h).
#include "app/uninstall/UninstallInfo.h"

#include "app/common/RunContext.h"
#include "app/common/UninstallFileText.h"
#include "app/install/UninstallRegistration.h"
#include "app/journal/Journal.h"
#include "app/journal/Rollback.h"
#include "app/journal/RemovalRules.h"
#include "app/uninstall/SelfRemovalBatch.h"
#include "core/DibImage.h"
#include "system/DiskFile.h"
#include "system/FileErrorCode.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

const char kDataFileName[] = "Uninstall.DAT";

String CorruptMessage(const String& displayName) {
    return String::Format("The uninstall information for %s is corrupt.\r\n\r\nThe uninstallation cannot be performed.",
                          displayName.CStr());
}

// A text value read as a 64-bit decimal number (the flags word).
uint64 ReadFlagsValue(RegistryKey& key) {
    // The flags are kept as text because they need 64 bits; a missing value reads as "0", so no
    // flag is set. The cast keeps the bit pattern, so -1 would come out with all 64 bits set.
    String text = key.ReadString("ProductFlags", "0", 0);
    const char* cursor = text.CStr();
    int64 value = String::ParseInt64(cursor, String::SkipLeadingSpace);
    return static_cast<uint64>(value);
}

// An installer always writes the texts' section; a file without it, or one
// that holds binary zeros, is not one an installation wrote.
bool LooksWritten(const String& text) {
    // Ruling out zeros first also makes the test further down reliable: a 0 after the heading can
    // then only mean the end of the text.
    if (text.FindChar('\0') >= 0) return false;
    // The heading counts only when it stands alone on its line. In "a[Strings]\r\n[Strings]\r\n"
    // the first match, at 1, follows an "a" and is passed over; the search resumes at 10, finds
    // the match at 12 between "\n" and "\r", and accepts it.
    int32 at = text.Find("[Strings]");
    while (at >= 0) {
        bool lineStart = at == 0 || text.CharAt(at - 1) == '\n' || text.CharAt(at - 1) == '\r';
        char after = text.CharAt(at + 9);
        bool lineEnd = after == '\r' || after == '\n' || after == 0;
        if (lineStart && lineEnd) return true;
        at = text.Find("[Strings]", at + 9);
    }
    return false;
}

UninstallOutcome ReadKeyValues(const String& name, UninstallInfo& info, String& message) {
    info.name = name;
    info.displayName = name;
    // A name is one key below the uninstall key; a backslash would reach
    // into another product's key.
    if (name.IsBlank() || name.FindChar('\\') >= 0) {
        message = String::Format("No product named '%s' is installed.", name.CStr());
        return UninstallOutcome::NotInstalled;
    }
    info.keyPath = String(UninstallKeyPath) + "\\" + name;

    RegistryKey key;
    SetLastError(0);
    // Delete access: the run ends by deleting this key, so without that
    // right nothing is started.
    info.scope = DeploymentScope::User;
    if (key.Open(HKEY_CURRENT_USER, info.keyPath.CStr(), RegistryKey::OpenOnly, RegistryKey::DeleteAccess) ==
        RegistryKey::OpenFailed) {
        info.scope = DeploymentScope::Machine;
        SetLastError(0);
    }
    if (info.scope == DeploymentScope::Machine &&
        key.Open(HKEY_LOCAL_MACHINE, info.keyPath.CStr(), RegistryKey::OpenOnly, RegistryKey::DeleteAccess) ==
            RegistryKey::OpenFailed) {
        DWORD code = GetLastError();
        if (code == ERROR_ACCESS_DENIED) {
            message = "Permission denied.  Please login with an administrator account before uninstalling.";
            return UninstallOutcome::AccessDenied;
        }
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            message = String::Format("No product named '%s' is installed.", name.CStr());
            return UninstallOutcome::NotInstalled;
        }
        message = String::Format(
            "Unable to access the uninstall information for:\r\n%s\r\n\r\nThe uninstallation cannot be performed.",
            name.CStr());
        return UninstallOutcome::AccessDenied;
    }

    String displayName = key.ReadString("DisplayName", "", 0);
    if (!displayName.IsBlank()) info.displayName = displayName;
    String location = key.ReadString("InstallLocation", "", 0);
    String subfolder = key.ReadString("UninstallSubdir", "", 0);
    subfolder.Trim();
    // The folders are where everything below is removed: a blank, relative
    // or guarded one (a drive, the Windows or Program Files folder) is taken
    // for damage, not acted on.
    if (!IsAcceptableInstallLocation(location, subfolder)) {
        message = CorruptMessage(info.displayName);
        return UninstallOutcome::InformationDamaged;
    }
    info.installFolder = CanonicalPath(location);
    info.uninstallFolder = subfolder.IsEmpty() ? info.installFolder : CanonicalPath(JoinPath(location, subfolder));
    if (info.installFolder.IsEmpty() || !IsSameOrInsideFolder(info.uninstallFolder, info.installFolder)) {
        message = CorruptMessage(info.displayName);
        return UninstallOutcome::InformationDamaged;
    }

    info.uninstaller = ProgramOfCommand(key.ReadString("UninstallString", "", 0));
    info.flags = ReadFlagsValue(key);
    info.displayVersion = key.ReadString("DisplayVersion", "", 0);
    info.productFonts = key.ReadString("ProductFonts", "", 0);
    info.shortcutMode = static_cast<byte>(key.ReadInteger("ShortcutMode", 0, 0));
    info.notifyUrl = key.ReadString("NotifyURL", "", 0);
    info.sharedPath = key.ReadString("SharedPath", "", 0);
    info.firstBatch = key.ReadString("UninstallBatch1", "", 0);
    info.secondBatch = key.ReadString("UninstallBatch2", "", 0);
    info.sharedFiles = key.ReadString("SharedFiles", "", 0);
    info.sharedDllsKeyMade = key.ReadInteger("SharedDllsKeyMade", 0, 0) != 0;
    info.installFolderMade = key.ReadInteger("InstallFolderMade", 0, 0) != 0;
    info.utf8Files = RecordsUtf8FileTexts(key);
    info.startMenuFolder = key.ReadString("ProductStartMenu", "", 0);
    info.productRegistry = key.ReadString("ProductRegistry", "", 0);
    return UninstallOutcome::Removed;
}

}  // namespace

void ReadBackgroundSettings(const UninstallInfo& info, InstallerSettings& s) {
    RegistryKey key;
    if (key.Open(ScopeRoot(info.scope), info.keyPath.CStr(), RegistryKey::OpenOnly, RegistryKey::ReadAccess) ==
        RegistryKey::OpenFailed) {
        return;
    }
    // The window shows this title as it stands: the installation replaced
    // its tokens before writing it.
    s.titleText = key.ReadString("DisplayTitle", "", 0);
    s.titleSize = key.ReadFloat("TitleSize", 1.0, 0);
    s.titleColor = static_cast<uint32>(key.ReadInteger("TitleColor", static_cast<int32>(GetSysColor(COLOR_WINDOWTEXT)), 0));
    s.titleShadow = static_cast<byte>(key.ReadInteger("TitleShadow", 1, 0));
    s.topColor = static_cast<uint32>(key.ReadInteger("TopColor", static_cast<int32>(GetSysColor(COLOR_WINDOW)), 0));
    s.bottomColor = static_cast<uint32>(key.ReadInteger("BottomColor", 0, 0));
    s.monoColor = key.ReadBoolean("MonoColor", true, 0);
    s.titlePosition = static_cast<byte>(key.ReadInteger("TitlePosition", 0, 0));
    s.titleFont = key.ReadString("TitleFont", "", 0);
    s.taskbarText = key.ReadString("TaskbarText", "", 0);
    s.backgroundBitmap.Clear();
    s.bitmapTransparentIndex = -1;
    s.bitmapSize = 0;
    s.stretchMode = 0;
    if (!info.Has(SettingsFlag::BackgroundBitmap)) return;
    String file;
    DibImage image;
    if (ReadFileToString(UninstallerBackgroundPath(info.uninstallFolder), file) != FileErrorCode::Success ||
        !image.LoadFromFileBytes(file)) {
        return;
    }
    s.backgroundBitmap = image.Packed();
    s.bitmapTransparentIndex = key.ReadInteger("BitmapTPI", -1, 0);
    s.stretchMode = static_cast<byte>(key.ReadInteger("StretchMode", 0, 0));
    s.bitmapSize = key.ReadInteger("BitmapSize", 0, 0);
}

String UninstallInfo::UninstallDataPath() const { return JoinPath(uninstallFolder, kDataFileName); }
String UninstallInfo::UninstallDataAsidePath() const { return UninstallDataPath() + ".deleting"; }

UninstallOutcome ReadUninstallInfo(RunContext& run, const String& name, UninstallInfo& info, String& message) {
    UninstallOutcome outcome = ReadKeyValues(name, info, message);
    if (outcome != UninstallOutcome::Removed) return outcome;

    String path = info.UninstallDataPath();
    // A run that ended (a crash, a power cut) between moving the file aside
    // and deleting the key left it aside.
    const String aside = info.UninstallDataAsidePath();
    if (!FileExists(path) && FileExists(aside)) MoveFileReplacing(aside, path);
    info.interrupted = FindInterruptedRun(name, info.scope, info.journal);
    if (info.interrupted && !FileExists(path)) {
        // An installation ended before its commit: the texts are its
        // journal's.
        Array<JournalRecord> records;
        if (LoadJournal(info.journal, records)) {
            InstallerSettings& settings = Settings();
            for (const JournalRecord& record : records) {
                const int32 number = record.fields[0].ToInt();
                if (record.kind == TextRecord && number >= 1 && number <= 1000) {
                    settings.strings.Set(StringRow(number), settings.currentLanguage, record.fields[1]);
                } else if (record.kind == AutoCloseRecord) {
                    AutoCloseEntry* entry = settings.autoClose.AppendNew();
                    entry->windowClass = record.fields[0];
                    entry->windowTitle = record.fields[1];
                    entry->flags = AutoCloseEntry::KeepForUninstaller;
                }
            }
        }
        run.choices.uninstallFolder = info.uninstallFolder;
        run.choices.installationFolder = info.installFolder;
        return UninstallOutcome::Removed;
    }
    String text;
    FileErrorCode code = ReadUninstallFileText(path, info.utf8Files, text);
    if (code == FileErrorCode::Success && !LooksWritten(text)) code = FileErrorCode::Corrupted;
    if (code == FileErrorCode::Success) {
        code = run.uninstallData.Load(path, info.fileLines, info.firewallLines, info.associations, info.utf8Files);
    }
    if (code != FileErrorCode::Success) {
        message = String::Format(
            "The uninstall information for %s could not be loaded.\r\n\r\nFilepath: %s\r\nCode %d: %s",
            info.displayName.CStr(), path.CStr(), static_cast<int>(code), FileErrorText(code));
        return code == FileErrorCode::AccessDenied ? UninstallOutcome::AccessDenied
                                                   : UninstallOutcome::InformationDamaged;
    }
    run.choices.uninstallFolder = info.uninstallFolder;
    run.choices.installationFolder = info.installFolder;
    return UninstallOutcome::Removed;
}
