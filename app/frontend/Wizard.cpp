// The front end's sequence (see Wizard.h). Every step either lets the run
// go on or ends it after its message; the directory page alone sends the
// user back to itself after a refusal. Questions are only asked outside
// automatic mode, and error boxes follow ShowError's rules.
#include "app/frontend/Wizard.h"

#include "app/common/CloseWindows.h"
#include "app/common/InstallLog.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/RecordedPaths.h"
#include "app/common/RunContext.h"
#include "app/frontend/AdministratorRights.h"
#include "app/frontend/WizardPages.h"
#include "core/TextFormat.h"
#include "format/InstallerSettings.h"
#include "format/ReplacementRules.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"
#include "system/Security.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/SystemLibrary.h"
#include "system/Windows.h"

namespace {

// ---------------------------------------------------------------------------
// Checks

bool AdministratorRequirementMet(const RunContext& run) {
    byte requirement = run.settings.adminRequirement;
    if (requirement == AdminRequirement::Required) {
        if (IsUserAdministrator()) return true;
        ShowError(LookUpString(StringRow::AdministratorRequired).CStr());
        return false;
    }
    // 3 is not a value the builder writes; a payload that holds it gets the
    // question as well.
    if (requirement == AdminRequirement::Ask || requirement == 3) {
        // Automatic mode takes the question's default: go on.
        if (IsUserAdministrator() || run.automatic) return true;
        return AskOkCancel(LookUpString(StringRow::AdministratorQuestion).CStr(),
                           LookUpString(StringRow::QuestionCaption).CStr());
    }
    return true;
}

String UninstallKeyOf(const String& name) {
    String path(UninstallKeyPath);
    path.Append('\\');
    path.Append(name);
    return path;
}

bool MasterProductInstalled(RunContext& run) {
    const InstallerSettings& settings = run.settings;
    if (!run.Has(SettingsFlag::RequireMasterProduct)) return true;
    String name = settings.masterProductName.IsEmpty() ? settings.productName : settings.masterProductName;
    bool masterDirectory = run.choices.defaultDirectory.CompareNoCase("<master>") == 0;
    bool installed = false;
    String location;
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, UninstallKeyOf(name).CStr(), RegistryKey::OpenOnly, RegistryKey::ReadAccess)) {
        installed = key.ValueExists("UninstallString") || key.ValueExists("QuietUninstallString");
        location = key.ReadString("InstallLocation", "", 0);
    }
    if (masterDirectory && location.IsEmpty()) installed = false;
    if (!installed) {
        ShowError(FormatString(StringRow::RequiredProductMissing, name).CStr());
        return false;
    }
    if (masterDirectory) run.choices.defaultDirectory = location;
    return true;
}

void FindPreviousInstallation(RunContext& run) {
    const InstallerSettings& settings = run.settings;
    RunChoices& choices = run.choices;
    if (!run.Has(SettingsFlag::CreateUninstaller)) return;
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, UninstallKeyOf(settings.uninstallKeyName).CStr(), RegistryKey::OpenOnly,
                 RegistryKey::ReadAccess)) {
        String location = key.ReadString("InstallLocation", "", 0);
        if (IsAcceptableInstallLocation(location, key.ReadString("UninstallSubdir", "", 0))) {
            choices.previousLocation = location;
            choices.existingVersion = key.ReadString("DisplayVersion", "", 0);
            choices.previousSharedFiles = key.ReadString("SharedFiles", "", 0);
            choices.previousStartMenu = key.ReadString("ProductStartMenu", "", 0);
            choices.previousFonts = key.ReadString("ProductFonts", "", 0);
        } else {
            // A key its uninstaller refuses (no full path, or a damaged one)
            // is no installation: this run installs afresh and replaces it.
            choices.previousKeyRefused = true;
        }
    }
    if (choices.previousLocation.IsEmpty() && !settings.previousLocationValue.IsEmpty()) {
        String location = ReadPrefixedValue(settings.previousLocationValue.CStr());
        if (IsAcceptableInstallLocation(location, settings.uninstallSubdir)) choices.previousLocation = location;
    }
    choices.previousFound = !choices.previousLocation.IsEmpty() && DirectoryExists(choices.previousLocation);
}

// ---------------------------------------------------------------------------
// Pages of texts

bool ShowTextPages(const RunContext& run, StringRow firstPage, const Array<String>& texts,
                   bool (*showPage)(const RunContext&, const String&)) {
    TextTokens tokens = TokensOf(run.settings);
    String first = LookUpString(firstPage);
    if (!first.IsBlank() && !showPage(run, first)) return false;
    for (const String& text : texts) {
        if (text.IsBlank()) continue;
        if (!showPage(run, ReplaceTextTokens(text.CStr(), tokens))) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The installation directory

// "C:\" or "\\server\share" (no folder below the share).
bool IsRootFolder(const String& canonical) {
    if (canonical.Length() <= 3) return true;
    if (!canonical.StartsWith("\\\\")) return false;
    int32 shareSeparator = canonical.FindChar('\\', 2);
    return shareSeparator < 0 || canonical.FindChar('\\', shareSeparator + 1) < 0;
}

bool CanCreateFileIn(const String& directory) {
    // The file is made in the directory itself: a fall-back to another
    // folder would hide a directory that cannot be written.
    char name[MAX_PATH + 1] = "";
    if (!GetTempFileNameA(directory.CStr(), "QVT", 0, name)) return false;
    // Some implementations hand out a name even when the file could not be
    // made; only a file that is there shows the directory writable.
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) return false;
    DeleteFileA(name);
    return true;
}

String InvalidDirectoryText(const String& directory) {
    return LookUpString(StringRow::InvalidFolderName) + "\r\n\r\n" + directory;
}

// The checks of an installation folder, on the directory page and without
// it: a full, valid path (a forward slash read as a backslash), made
// canonical, that the uninstaller accepts as the key's InstallLocation; a
// drive that exists; no network folder or removable drive where the
// settings forbid them; no root or protected folder; then, on the page, the
// space and confirmation questions; finally the folder is made and must
// take a file. On the page a refusal shows its message and sends the user
// back (false); without it the refusal ends the run (ReportRefusal). An
// accepted folder replaces `directory` in its canonical form.
bool FolderAccepted(RunContext& run, String& directory, bool page, const ValueArray<int32>& fileSizes) {
    RunChoices& choices = run.choices;
    String folder(directory);
    folder.Trim();
    folder.ReplaceChar('/', '\\');
    String refusal;
    String canonical;
    const char drive = DriveLetterOf(folder);
    // The page's own text rule refuses a semicolon as well; without it a
    // folder is held to the uninstaller's rule (below), which takes any
    // name Windows takes.
    if ((page && !IsValidPath(folder)) || !IsAbsolutePath(folder) || (canonical = CanonicalPath(folder)).IsEmpty()) {
        refusal = InvalidDirectoryText(directory);
    } else if (drive && !IsDrivePresent(folder)) {
        refusal = FormatString(StringRow::DriveMissing, drive);
    } else if (run.Has(SettingsFlag::NoNetworkDirectory) && (folder.StartsWith("\\\\") || IsRemoteDrive(folder))) {
        refusal = LookUpString(StringRow::NetworkFolderRefused);
    } else if (!IsProtectedDirectory(canonical, &refusal) &&
               ((run.Has(SettingsFlag::NoRemovableDirectory) && IsRemovableDrive(canonical)) ||
                !IsAcceptableInstallLocation(canonical, run.settings.uninstallSubdir))) {
        refusal = InvalidDirectoryText(directory);
    }

    if (refusal.IsEmpty() && page) {
        choices.requiredSpace = RequiredSpace(fileSizes, ClusterSize(canonical));
        choices.spaceAsked = !choices.reinstall && !run.automatic;
        int64 freeBytes = 0;
        if (!choices.reinstall && !run.automatic && drive && GetDiskSpace(canonical, &freeBytes, nullptr) &&
            choices.requiredSpace >= freeBytes) {
            String question = FormatString(StringRow::NotEnoughSpace, FormatSize(choices.requiredSpace), drive,
                                           FormatSize(freeBytes));
            if (!AskYesNo(question.CStr(), LookUpString(StringRow::QuestionCaption).CStr())) return false;
        }
    }

    if (refusal.IsEmpty()) {
        HCURSOR previousCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        bool exists = DirectoryExists(canonical);
        SetCursor(previousCursor);
        if (page && run.Has(SettingsFlag::ConfirmInstallDirectory)) {
            String question =
                FormatString(exists ? StringRow::ConfirmExistingFolder : StringRow::ConfirmNewFolder, canonical);
            if (!AskYesNo(question.CStr(), LookUpString(StringRow::FolderPageTitle).CStr())) return false;
        }
        if (!exists && !CreateFoldersForRun(run.state, canonical)) {
            String reason = LastSystemErrorText();
            refusal = LookUpString(StringRow::CannotCreateFolder);
            refusal.Append("\r\n");
            refusal.Append(canonical);
            refusal.Append("\r\n");
            refusal.Append(reason);
        } else if (!CanCreateFileIn(canonical)) {
            refusal = FormatString(StringRow::FolderNotWritable, canonical);
        }
    }

    if (refusal.IsEmpty()) {
        directory = canonical;
        return true;
    }
    if (page) {
        ShowError(refusal.CStr());
    } else {
        ReportRefusal(run, refusal);
    }
    return false;
}

bool RunDirectoryPage(RunContext& run, const ValueArray<int32>& fileSizes) {
    String& directory = run.choices.installationFolder;
    for (;;) {
        if (!ShowDirectoryPage(run, directory)) return false;
        directory.Trim();
        if (!directory.IsEmpty() && FolderAccepted(run, directory, true, fileSizes)) return true;
    }
}

// The Start-menu page until it gives a folder below Programs.
bool RunStartMenuPage(RunContext& run) {
    String& folder = run.choices.startMenuFolder;
    for (;;) {
        if (!ShowStartMenuPage(run, folder)) return false;
        folder.Trim();
        if (IsStartMenuFolderAcceptable(folder)) return true;
        ShowError(InvalidDirectoryText(folder).CStr());
    }
}

bool ReinstallAccepted(RunContext& run) {
    const InstallerSettings& settings = run.settings;
    const String& existing = run.choices.existingVersion;
    if (run.Has(SettingsFlag::RequireMinimumVersion) &&
        (settings.minimumVersion.IsEmpty() || CompareVersionTexts(existing, settings.minimumVersion) < 0)) {
        // This refusal is shown in automatic mode too.
        ShowErrorAlways(LookUpString(StringRow::NoVersionToUpdate).CStr());
        return false;
    }
    if (!run.automatic && !run.Has(SettingsFlag::NoReinstallQuestion)) {
        StringRow row = StringRow::AlreadyInstalled;
        if (run.Has(SettingsFlag::CompareVersionsOnReinstall) && !existing.IsEmpty() &&
            !settings.productVersion.IsEmpty()) {
            int order = CompareVersionTexts(existing, settings.productVersion);
            row = order == 0 ? StringRow::SameVersionInstalled
                             : (order > 0 ? StringRow::NewerVersionInstalled : StringRow::OlderVersionInstalled);
            if (row == StringRow::OlderVersionInstalled) run.choices.upgrade = true;
        }
        String question = LookUpString(row);
        question.Append("\r\n");
        question.Append(run.choices.previousLocation);
        question.Append("\r\n\r\n");
        question.Append(LookUpString(StringRow::ReinstallQuestion));
        if (!AskYesNo(question.CStr(), LookUpString(StringRow::ReinstallCaption).CStr())) return false;
        if (run.Has(SettingsFlag::WarnOldExistingVersion) && !existing.IsEmpty() &&
            (settings.warningVersion.IsEmpty() || CompareVersionTexts(existing, settings.warningVersion) < 0) &&
            !AskOkCancel(LookUpString(StringRow::InstalledVersionTooOld).CStr(),
                         LookUpString(StringRow::QuestionCaption).CStr())) {
            return false;
        }
    }
    return true;
}

bool ChooseInstallDirectory(RunContext& run, const ValueArray<int32>& fileSizes) {
    RunChoices& choices = run.choices;
    String& directory = choices.installationFolder;
    const String& defaultDirectory = choices.defaultDirectory;

    bool fromLocalMachine = defaultDirectory.StartsWith("HKLM\\");
    if (fromLocalMachine || defaultDirectory.StartsWith("HKCU\\")) {
        String valuePath(defaultDirectory.CStr() + 5);
        directory = ReadValuePath(fromLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, valuePath.CStr(), "",
                                  RegistryKey::OpenOnly);
        String refusal;
        if (directory.IsEmpty()) {
            refusal.AppendFormat("Failed to obtain installation directory from \"%s\"", defaultDirectory.CStr());
        } else if (!DirectoryExists(directory)) {
            refusal.AppendFormat("Installation directory \"%s\" obtained from \"%s\" does not exist.",
                                 directory.CStr(), defaultDirectory.CStr());
        }
        if (!refusal.IsEmpty()) {
            ReportRefusal(run, refusal);
            return false;
        }
    } else if (run.Has(SettingsFlag::CreateUninstaller) && choices.previousFound) {
        if (!ReinstallAccepted(run)) return false;
        choices.reinstall = true;
        directory = choices.previousLocation;
    } else {
        if (directory.IsEmpty()) directory = defaultDirectory;
        if (!run.automatic && run.Has(SettingsFlag::AskInstallDirectory)) return RunDirectoryPage(run, fileSizes);
    }
    // Without the page the folder gets the page's checks all the same, and
    // a refusal ends the run.
    return FolderAccepted(run, directory, false, fileSizes);
}

// The required space against the drive's free space, before anything is
// written, where the directory page did not compare them. The bytes a
// reinstallation writes over are not counted as free: the files it replaces
// stay, under their backup names, until the commit. Short outside automatic
// mode:
// the page's question. Short in automatic mode: the run is refused, with the
// figures in the error text and in the log (which goes to the temporary
// folder while the uninstall folder does not exist).
bool EnoughSpaceForTheFiles(RunContext& run, const String& directory) {
    RunChoices& choices = run.choices;
    if (choices.spaceAsked) return true;
    const char drive = DriveLetterOf(directory);
    int64 freeBytes = 0;
    if (!drive || !GetDiskSpace(directory, &freeBytes, nullptr)) return true;
    const int64 available = freeBytes;
    // The uninstaller is written as well.
    int64 needed = choices.requiredSpace;
    if (run.Has(SettingsFlag::CreateUninstaller)) needed += run.state.uninstallerImage.Length();
    if (needed < available) return true;
    if (!run.automatic) {
        String question =
            FormatString(StringRow::NotEnoughSpace, FormatSize(needed), drive, FormatSize(freeBytes));
        return AskYesNo(question.CStr(), LookUpString(StringRow::QuestionCaption).CStr());
    }
    String refusal;
    refusal.AppendFormat("Not enough free space: the installation needs %s on drive %c:, which has %s free.",
                         FormatSize(needed).CStr(), drive, FormatSize(available).CStr());
    ReportRefusal(run, refusal);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------

void CloseListedApplications(RunContext& run) {
    Array<AutoCloseEntry>& entries = run.choices.uninstallerAutoClose;
    CloseListedWindows(entries, AutoCloseEntry::CloseBeforeInstall);
    for (int32 i = entries.Count() - 1; i >= 0; --i) {
        if (!(entries[i].flags & AutoCloseEntry::KeepForUninstaller)) entries.RemoveAt(i);
    }
    if (Handles().backgroundWindow) SetForegroundWindow(Handles().backgroundWindow);
}

int64 RequiredSpace(const ValueArray<int32>& fileSizes, int32 clusterSize) {
    int64 cluster = clusterSize > 0 ? clusterSize : 1;
    int64 total = 0;
    for (int32 i = 0; i < fileSizes.Count(); ++i) {
        int64 size = fileSizes[i] > 0 ? fileSizes[i] : 0;
        total += (size + cluster - 1) / cluster * cluster;
    }
    return total;
}

bool IsStartMenuFolderAcceptable(const String& folder) {
    if (folder.IsBlank() || !IsValidPath(folder)) return false;
    // No drive, no stream, no root, no server: a path below Programs only.
    if (folder.FindChar(':') >= 0 || folder.StartsWithChar('\\') || folder.StartsWithChar('/')) return false;
    // No step upwards out of it. The system drops the dots and blanks at the
    // end of a name, so ". ." and "..." count as steps too.
    const char* text = folder.CStr();
    int32 dots = 0;
    bool onlyDots = true;
    for (int32 i = 0;; ++i) {
        char c = text[i];
        if (c == '\\' || c == '/' || c == 0) {
            if (onlyDots && dots >= 2) return false;
            if (c == 0) return true;
            dots = 0;
            onlyDots = true;
        } else if (c == '.') {
            ++dots;
        } else if (c != ' ') {
            onlyDots = false;
        }
    }
}

bool IsProtectedDirectory(const String& directory, String* message) {
    if (directory.IsBlank()) return false;
    String canonical = CanonicalPath(directory);
    if (canonical.IsEmpty()) return false;
    if (IsRootFolder(canonical)) {
        if (message) *message = LookUpString(StringRow::RootFolderRefused);
        return true;
    }
    String folder = ProtectedSystemFolderOf(canonical);
    if (folder.IsEmpty()) return false;
    if (message) *message = FormatString(StringRow::SpecialFolderRefused, folder);
    return true;
}

bool RunFrontEnd(RunContext& run, uint64 storedFlags, const ValueArray<int32>& fileSizes) {
    const InstallerSettings& settings = run.settings;
    RunChoices& choices = run.choices;
    const bool automatic = run.automatic;

    CloseListedApplications(run);

    if (settings.strings.LanguageCount() > 1 && !automatic && !ShowLanguagePage()) return false;
    // The background's title follows the chosen language.
    if (Handles().backgroundWindow) InvalidateRect(Handles().backgroundWindow, nullptr, TRUE);

    // The flag as the settings gave it: the reader clears it where the
    // redirection cannot be switched off, which is exactly the case refused.
    if ((storedFlags & SettingsFlag::NoWow64Redirection) && !NoWow64RedirectionPossible()) {
        if (!automatic) ShowError(LookUpString(StringRow::Needs64BitWindows).CStr());
        return false;
    }

    if (settings.excludedSystems & GetOsFamilyBit()) {
        ShowError(FormatString(StringRow::UnsupportedSystem, DescribeOs(OmitServicePack | ShortForm)).CStr());
        return false;
    }

    if (!AdministratorRequirementMet(run)) return false;
    if (!MasterProductInstalled(run)) return false;
    FindPreviousInstallation(run);

    if (!automatic && !run.Has(SettingsFlag::NoGreeting) && !ShowGreetingPage(LookUpString(StringRow::Greeting))) {
        return false;
    }
    if (!settings.password.IsEmpty() && !ShowPasswordPage(settings.password)) return false;
    if (!automatic) {
        if (!ShowTextPages(run, StringRow::FirstLicensePage, settings.licenseTexts, ShowLicensePage)) return false;
        if (!ShowTextPages(run, StringRow::FirstReadmePage, settings.readmeTexts, ShowReadmePage)) return false;
    }

    if (!ChooseInstallDirectory(run, fileSizes)) return false;
    const String& directory = choices.installationFolder;

    if (choices.requiredSpace < 0) choices.requiredSpace = RequiredSpace(fileSizes, ClusterSize(directory));
    if (!EnoughSpaceForTheFiles(run, directory)) return false;

    if (run.Has(SettingsFlag::NoUninstallerOnRemovableMedia) && IsRemovableDrive(directory)) {
        choices.flags &= ~SettingsFlag::CreateUninstaller;
    }

    if (run.Has(SettingsFlag::GrantDirectoryRights)) {
        GrantDirectoryAccessLogged(directory.CStr(), run.log.logText);
    }

    // The previous installation's Start-menu folder is taken only where the
    // page would take it (below Programs); otherwise the run goes on as if
    // it had none.
    const String& previousMenu = choices.previousStartMenu;
    if (choices.previousFound && (previousMenu.IsEmpty() || IsStartMenuFolderAcceptable(previousMenu))) {
        if (!previousMenu.IsEmpty()) choices.startMenuFolder = previousMenu;
    } else if (!automatic && run.Has(SettingsFlag::AskStartMenuFolder) && !RunStartMenuPage(run)) {
        return false;
    }

    choices.uninstallFolder = JoinPath(directory, settings.uninstallSubdir);
    return true;
}
