// The front end's sequence (see Wizard.h). Every step either lets the run
// go on or ends it after its message; the directory page alone sends the
// user back to itself after a refusal. Questions are only asked outside
// automatic mode, and error boxes follow ShowError's rules.
#include "app/frontend/Wizard.h"

#include "app/common/InstallLog.h"
#include "app/common/InstallRunState.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/WizardState.h"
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

bool Automatic() { return commandLineOptions.automatic; }

// ---------------------------------------------------------------------------
// Closing applications

BOOL CALLBACK CloseMatchingWindow(HWND window, LPARAM parameter) {
    const Array<AutoCloseEntry>& entries = *reinterpret_cast<const Array<AutoCloseEntry>*>(parameter);
    char className[256] = "";
    GetClassNameA(window, className, sizeof(className));
    String title;
    int length = GetWindowTextLengthA(window);
    if (length > 0) {
        title.SetLength(length + 1);
        title.SetLength(GetWindowTextA(window, title.Data(), length + 1));
    }
    for (const AutoCloseEntry& entry : entries) {
        if (!(entry.flags & AutoCloseEntry::CloseBeforeInstall)) continue;
        bool matches = (!entry.windowClass.IsEmpty() && entry.windowClass.Compare(className) == 0) ||
                       (!entry.windowTitle.IsEmpty() && entry.windowTitle.Equals(title));
        if (!matches) continue;
        // In front, so that a question the program asks before closing is
        // seen; the close request is posted, not waited for.
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        ShowWindow(window, SW_SHOW);
        BringWindowToTop(window);
        SetForegroundWindow(window);
        SetFocus(window);
        PostMessageA(window, WM_CLOSE, 0, 0);
        break;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Checks

bool AdministratorRequirementMet() {
    byte requirement = Settings().adminRequirement;
    if (requirement == 1) {
        if (IsUserAdministrator()) return true;
        ShowError(LookUpString(StringRow::AdministratorRequired).CStr());
        return false;
    }
    if (requirement == 2 || requirement == 3) {
        // Automatic mode takes the question's default: go on.
        if (IsUserAdministrator() || Automatic()) return true;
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

bool MasterProductInstalled() {
    InstallerSettings& settings = Settings();
    if (!settings.Has(SettingsFlag::RequireMasterProduct)) return true;
    String name = settings.masterProductName.IsEmpty() ? settings.productName : settings.masterProductName;
    bool masterDirectory = settings.defaultDirectory.CompareNoCase("<master>") == 0;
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
    if (masterDirectory) settings.defaultDirectory = location;
    return true;
}

void FindPreviousInstallation() {
    const InstallerSettings& settings = Settings();
    if (!settings.Has(SettingsFlag::CreateUninstaller)) return;
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, UninstallKeyOf(settings.uninstallKeyName).CStr(), RegistryKey::OpenOnly,
                 RegistryKey::ReadAccess)) {
        wizardState.previousLocation = key.ReadString("InstallLocation", "", 0);
        wizardState.existingVersion = key.ReadString("DisplayVersion", "", 0);
        wizardState.previousSharedFiles = key.ReadString("SharedFiles", "", 0);
        wizardState.previousStartMenu = key.ReadString("ProductStartMenu", "", 0);
    }
    if (wizardState.previousLocation.IsEmpty() && !settings.previousLocationValue.IsEmpty()) {
        wizardState.previousLocation = ReadPrefixedValue(settings.previousLocationValue.CStr());
    }
    wizardState.previousFound =
        !wizardState.previousLocation.IsEmpty() && DirectoryExists(wizardState.previousLocation);
}

// ---------------------------------------------------------------------------
// Pages of texts

bool ShowTextPages(StringRow firstPage, const Array<String>& texts, bool (*showPage)(const String&)) {
    TextTokens tokens = TokensOf(Settings());
    String first = LookUpString(firstPage);
    if (!first.IsBlank() && !showPage(first)) return false;
    for (const String& text : texts) {
        if (text.IsBlank()) continue;
        if (!showPage(ReplaceTextTokens(text.CStr(), tokens))) return false;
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

void ShowInvalidDirectory(const String& directory) {
    ShowErrorFormatted("%s\r\n\r\n%s", LookUpString(StringRow::InvalidFolderName).CStr(), directory.CStr());
}

// Steps 3 to 7 of the directory page: the refusals, the space question, the
// confirmation, the creation and the writability test. False sends the
// user back to the page.
bool DirectoryPageAccepts(const String& directory, const ValueArray<int32>& fileSizes) {
    const InstallerSettings& settings = Settings();
    if (!IsValidPath(directory) || !IsAbsolutePath(directory)) {
        ShowInvalidDirectory(directory);
        return false;
    }
    char drive = DriveLetterOf(directory);
    if (drive && !IsDrivePresent(directory)) {
        ShowError(FormatString(StringRow::DriveMissing, drive).CStr());
        return false;
    }
    if (settings.Has(SettingsFlag::NoNetworkDirectory) && (directory.StartsWith("\\\\") || IsRemoteDrive(directory))) {
        ShowError(LookUpString(StringRow::NetworkFolderRefused).CStr());
        return false;
    }
    if (directory.Length() <= 3) {
        ShowError(LookUpString(StringRow::RootFolderRefused).CStr());
        return false;
    }
    String refusal;
    if (IsProtectedDirectory(directory, &refusal)) {
        ShowError(refusal.CStr());
        return false;
    }
    if (settings.Has(SettingsFlag::NoRemovableDirectory) && IsRemovableDrive(directory)) {
        ShowInvalidDirectory(directory);
        return false;
    }

    wizardState.requiredSpace = RequiredSpace(fileSizes, ClusterSize(directory));
    int64 freeBytes = 0;
    if (!wizardState.reinstall && !Automatic() && drive && GetDiskSpace(directory, &freeBytes, nullptr) &&
        wizardState.requiredSpace >= freeBytes) {
        String question = FormatString(StringRow::NotEnoughSpace, FormatSize(wizardState.requiredSpace), drive,
                                       FormatSize(freeBytes));
        if (!AskYesNo(question.CStr(), LookUpString(StringRow::QuestionCaption).CStr())) return false;
    }

    HCURSOR previousCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    bool exists = DirectoryExists(directory);
    SetCursor(previousCursor);
    if (settings.Has(SettingsFlag::ConfirmInstallDirectory)) {
        String question =
            FormatString(exists ? StringRow::ConfirmExistingFolder : StringRow::ConfirmNewFolder, directory);
        if (!AskYesNo(question.CStr(), LookUpString(StringRow::FolderPageTitle).CStr())) return false;
    }

    if (!exists && !CreateFoldersForRun(directory)) {
        String reason = LastSystemErrorText();
        String text = LookUpString(StringRow::CannotCreateFolder);
        text.Append("\r\n");
        text.Append(directory);
        text.Append("\r\n");
        text.Append(reason);
        ShowError(text.CStr());
        return false;
    }

    if (!CanCreateFileIn(directory)) {
        ShowError(FormatString(StringRow::FolderNotWritable, directory).CStr());
        return false;
    }
    return true;
}

bool RunDirectoryPage(const ValueArray<int32>& fileSizes) {
    String& directory = commandLineOptions.installDirectory;
    for (;;) {
        if (!ShowDirectoryPage()) return false;
        directory.Trim();
        if (!directory.IsEmpty() && DirectoryPageAccepts(directory, fileSizes)) return true;
        // Without a page the user has no other directory to offer.
        if (!WizardPagesShown()) return false;
    }
}

// The rules that hold for a directory chosen without the page.
bool DirectoryAllowedWithoutPage(const String& directory) {
    String refusal;
    if (!IsProtectedDirectory(directory, &refusal)) return true;
    ShowError(refusal.CStr());
    return false;
}

bool ReinstallAccepted() {
    const InstallerSettings& settings = Settings();
    const String& existing = wizardState.existingVersion;
    if (settings.Has(SettingsFlag::RequireMinimumVersion) &&
        (settings.minimumVersion.IsEmpty() || CompareVersionTexts(existing, settings.minimumVersion) < 0)) {
        // This refusal is shown in automatic mode too.
        commandLineOptions.automatic = false;
        ShowError(LookUpString(StringRow::NoVersionToUpdate).CStr());
        return false;
    }
    if (!Automatic() && !settings.Has(SettingsFlag::NoReinstallQuestion)) {
        StringRow row = StringRow::AlreadyInstalled;
        if (settings.Has(SettingsFlag::CompareVersionsOnReinstall) && !existing.IsEmpty() &&
            !settings.productVersion.IsEmpty()) {
            int order = CompareVersionTexts(existing, settings.productVersion);
            row = order == 0 ? StringRow::SameVersionInstalled
                             : (order > 0 ? StringRow::NewerVersionInstalled : StringRow::OlderVersionInstalled);
            if (row == StringRow::OlderVersionInstalled) wizardState.upgrade = true;
        }
        String question = LookUpString(row);
        question.Append("\r\n");
        question.Append(wizardState.previousLocation);
        question.Append("\r\n\r\n");
        question.Append(LookUpString(StringRow::ReinstallQuestion));
        if (!AskYesNo(question.CStr(), LookUpString(StringRow::ReinstallCaption).CStr())) return false;
        if (settings.Has(SettingsFlag::WarnOldExistingVersion) && !existing.IsEmpty() &&
            (settings.warningVersion.IsEmpty() || CompareVersionTexts(existing, settings.warningVersion) < 0) &&
            !AskOkCancel(LookUpString(StringRow::InstalledVersionTooOld).CStr(),
                         LookUpString(StringRow::QuestionCaption).CStr())) {
            return false;
        }
    }
    return true;
}

bool ChooseInstallDirectory(const ValueArray<int32>& fileSizes) {
    InstallerSettings& settings = Settings();
    String& directory = commandLineOptions.installDirectory;
    const String& defaultDirectory = settings.defaultDirectory;

    bool fromLocalMachine = defaultDirectory.StartsWith("HKLM\\");
    if (fromLocalMachine || defaultDirectory.StartsWith("HKCU\\")) {
        String valuePath(defaultDirectory.CStr() + 5);
        directory = ReadValuePath(fromLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, valuePath.CStr(), "",
                                  RegistryKey::OpenOnly);
        if (directory.IsEmpty()) {
            ShowErrorFormatted("Failed to obtain installation directory from \"%s\"", defaultDirectory.CStr());
            return false;
        }
        if (!DirectoryExists(directory)) {
            ShowErrorFormatted("Installation directory \"%s\" obtained from \"%s\" does not exist.", directory.CStr(),
                               defaultDirectory.CStr());
            return false;
        }
        return DirectoryAllowedWithoutPage(directory);
    }

    if (settings.Has(SettingsFlag::CreateUninstaller) && wizardState.previousFound) {
        if (!ReinstallAccepted()) return false;
        wizardState.reinstall = true;
        directory = wizardState.previousLocation;
        return DirectoryAllowedWithoutPage(directory);
    }

    if (directory.IsEmpty()) directory = defaultDirectory;
    if (!Automatic() && settings.Has(SettingsFlag::AskInstallDirectory)) return RunDirectoryPage(fileSizes);
    if (!DirectoryAllowedWithoutPage(directory)) return false;
    // Without the page a directory that cannot be made is not reported here;
    // the installation steps report what they cannot write.
    CreateFoldersForRun(directory);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

void CloseListedApplications() {
    Array<AutoCloseEntry>& entries = Settings().autoClose;
    if (!entries.IsEmpty()) EnumWindows(CloseMatchingWindow, reinterpret_cast<LPARAM>(&entries));
    for (int32 i = entries.Count() - 1; i >= 0; --i) {
        if (!(entries[i].flags & AutoCloseEntry::KeepForUninstaller)) entries.RemoveAt(i);
    }
    if (backgroundWindow) SetForegroundWindow(backgroundWindow);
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

bool RunFrontEnd(uint64 storedFlags, const ValueArray<int32>& fileSizes) {
    InstallerSettings& settings = Settings();

    CloseListedApplications();

    if (settings.strings.LanguageCount() > 1 && !Automatic() && !ShowLanguagePage()) return false;
    // The background's title follows the chosen language.
    if (backgroundWindow) InvalidateRect(backgroundWindow, nullptr, TRUE);

    // The flag as the settings gave it: the reader clears it where the
    // redirection cannot be switched off, which is exactly the case refused.
    if ((storedFlags & SettingsFlag::NoWow64Redirection) && !NoWow64RedirectionPossible()) {
        if (!Automatic()) ShowError(LookUpString(StringRow::Needs64BitWindows).CStr());
        return false;
    }

    if (settings.excludedSystems & GetOsFamilyBit()) {
        ShowError(FormatString(StringRow::UnsupportedSystem, DescribeOs(OmitServicePack | ShortForm)).CStr());
        return false;
    }

    if (!AdministratorRequirementMet()) return false;
    if (!MasterProductInstalled()) return false;
    FindPreviousInstallation();

    if (!Automatic() && !settings.Has(SettingsFlag::NoGreeting) &&
        !ShowGreetingPage(LookUpString(StringRow::Greeting))) {
        return false;
    }
    if (!settings.password.IsEmpty() && !ShowPasswordPage()) return false;
    if (!Automatic()) {
        if (!ShowTextPages(StringRow::FirstLicensePage, settings.licenseTexts, ShowLicensePage)) return false;
        if (!ShowTextPages(StringRow::FirstReadmePage, settings.readmeTexts, ShowReadmePage)) return false;
    }

    if (!ChooseInstallDirectory(fileSizes)) return false;
    const String& directory = commandLineOptions.installDirectory;

    if (wizardState.requiredSpace < 0) wizardState.requiredSpace = RequiredSpace(fileSizes, ClusterSize(directory));

    if (settings.Has(SettingsFlag::NoUninstallerOnRemovableMedia) && IsRemovableDrive(directory)) {
        settings.flags &= ~SettingsFlag::CreateUninstaller;
    }

    if (settings.Has(SettingsFlag::GrantDirectoryRights)) {
        GrantDirectoryAccessLogged(directory.CStr(), installLog.logText);
    }

    if (wizardState.previousFound) {
        if (!wizardState.previousStartMenu.IsEmpty()) settings.startMenuFolder = wizardState.previousStartMenu;
    } else if (!Automatic() && settings.Has(SettingsFlag::AskStartMenuFolder) && !ShowStartMenuPage()) {
        return false;
    }

    wizardState.uninstallFolder = JoinPath(directory, settings.uninstallSubdir);
    return true;
}
