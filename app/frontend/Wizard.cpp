// The front end's sequence (see Wizard.h). Every step either lets the run
// go on or ends it after its message; the directory page alone sends the
// user back to itself after a refusal, and Back on a page returns to the
// page before. Questions are only asked outside automatic mode, and error
// boxes follow ShowError's rules.
#include "app/frontend/Wizard.h"

#include "app/common/CloseWindows.h"
#include "app/common/InstallLog.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/RecordedPaths.h"
#include "app/common/RunContext.h"
#include "app/common/UninstallFileText.h"
#include "app/frontend/AdministratorRights.h"
#include "app/frontend/InstallSpace.h"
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
    // The user's own installation needs no administrator (the builder
    // refuses "required" for it): nothing to ask.
    if (run.scope == DeploymentScope::User) return true;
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
    // The master product may be the user's own or the machine's.
    if (key.Open(HKEY_CURRENT_USER, UninstallKeyOf(name).CStr(), RegistryKey::OpenOnly, RegistryKey::ReadAccess) ||
        key.Open(HKEY_LOCAL_MACHINE, UninstallKeyOf(name).CStr(), RegistryKey::OpenOnly, RegistryKey::ReadAccess)) {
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
    if (key.Open(ScopeRoot(run.scope), UninstallKeyOf(settings.uninstallKeyName).CStr(), RegistryKey::OpenOnly,
                 RegistryKey::ReadAccess)) {
        String location = key.ReadString("InstallLocation", "", 0);
        if (IsAcceptableInstallLocation(location, key.ReadString("UninstallSubdir", "", 0))) {
            choices.previousLocation = location;
            choices.existingVersion = key.ReadString("DisplayVersion", "", 0);
            choices.previousSharedFiles = key.ReadString("SharedFiles", "", 0);
            choices.previousStartMenu = key.ReadString("ProductStartMenu", "", 0);
            choices.previousFonts = key.ReadString("ProductFonts", "", 0);
            choices.previousFilesUtf8 = RecordsUtf8FileTexts(key);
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
    const String name = NewTempFileNameIn(directory);
    if (name.IsEmpty()) return false;
    // Some implementations hand out a name even when the file could not be
    // made; only a file that is there shows the directory writable.
    if (GetAttributes(name) == INVALID_FILE_ATTRIBUTES) return false;
    RemoveFile(name, DeleteNow);
    return true;
}

String InvalidDirectoryText(const String& directory) {
    return LookUpString(StringRow::InvalidFolderName) + "\r\n\r\n" + directory;
}

String CannotCreateFolderText(const String& folder, const String& reason) {
    String text = LookUpString(StringRow::CannotCreateFolder);
    text.Append("\r\n");
    text.Append(folder);
    text.Append("\r\n");
    text.Append(reason);
    return text;
}

// Whether the folder can be made with its missing parents and takes a
// file, without leaving anything made: the levels made for the test go
// again, deepest first (only while empty). The folder itself is made when
// the installation starts. A refusal goes to `refusal`.
bool CanMakeAndWrite(const String& canonical, String& refusal) {
    Array<String> missing;
    for (String level = canonical; level.Length() > 3 && !DirectoryExists(level);) {
        missing.Append(level);
        String parent = ParentDirectoryOf(level);
        parent.RemoveTrailingRun('\\');
        if (parent.Equals(level)) break;
        level = parent;
    }
    bool made = missing.IsEmpty() || CreateDirectories(canonical);
    if (!made) {
        refusal = CannotCreateFolderText(canonical, LastSystemErrorText());
    } else if (!CanCreateFileIn(canonical)) {
        refusal = FormatString(StringRow::FolderNotWritable, canonical);
    }
    for (const String& level : missing) RemoveFolder(level);
    return refusal.IsEmpty();
}

// The space the installation needs against what the folder's drive has
// free (InstallSpace.h), before anything is written; sets the run's
// requiredSpace. Short outside automatic mode: the question, whose No
// sends the user back to the page (or ends the run without it). Short in
// automatic mode: the run is refused, with the figures in the error text
// and in the log (which goes to the temporary folder while the uninstall
// folder does not exist).
bool SpaceAccepted(RunContext& run, const String& directory, const ValueArray<int32>& fileSizes) {
    const DriveFacts drive = AskDrive(directory);
    const SpaceNeed need = NeededSpace(run, directory, drive, fileSizes);
    run.choices.requiredSpace = need.installed;
    const char letter = DriveLetterOf(directory);
    if (!letter || !drive.freeKnown || need.required < drive.freeBytes) return true;
    if (!run.automatic) {
        String question = FormatString(StringRow::NotEnoughSpace, UserSizeText(need.required), letter,
                                       UserSizeText(drive.freeBytes));
        return AskYesNo(question.CStr(), LookUpString(StringRow::QuestionCaption).CStr());
    }
    String refusal;
    refusal.AppendFormat("Not enough free space: the installation needs %s on drive %c:, which has %s free.",
                         FormatSize(need.required).CStr(), letter, FormatSize(drive.freeBytes).CStr());
    ReportRefusal(run, refusal);
    return false;
}

// The checks of an installation folder, on the directory page and without
// it: a full, valid path (a forward slash read as a backslash), made
// canonical, that the uninstaller accepts as the key's InstallLocation; a
// drive that exists; no network folder or removable drive where the
// settings forbid them; no root or protected folder; then the space and,
// on the page, the confirmation questions; finally the folder must be one
// that can be made and takes a file. On the page a refusal shows its
// message and sends the user back (false); without it the refusal ends the
// run (ReportRefusal). An accepted folder replaces `directory` in its
// canonical form.
bool FolderAccepted(RunContext& run, String& directory, bool page, const ValueArray<int32>& fileSizes) {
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

    if (refusal.IsEmpty()) {
        if (!SpaceAccepted(run, canonical, fileSizes)) return false;
        HCURSOR previousCursor = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));
        bool exists = DirectoryExists(canonical);
        SetCursor(previousCursor);
        if (page && run.Has(SettingsFlag::ConfirmInstallDirectory)) {
            String question =
                FormatString(exists ? StringRow::ConfirmExistingFolder : StringRow::ConfirmNewFolder, canonical);
            if (!AskYesNo(question.CStr(), LookUpString(StringRow::FolderPageTitle).CStr())) return false;
        }
        CanMakeAndWrite(canonical, refusal);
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

// The last component of the folder the directory page first showed
// ("C:\Program Files\Lanthorn\Demo" gives "Demo"): what Browse appends.
// Empty for a drive or a text without a folder.
String ProductFolderOf(const String& directory) {
    String folder(directory);
    folder.Trim();
    folder.RemoveTrailingRun('\\');
    int32 cut = folder.FindCharReverse('\\');
    if (cut < 0) return String();
    String name(folder.CStr() + cut + 1);
    if (name.FindChar(':') >= 0) return String();
    return name;
}

// ---------------------------------------------------------------------------
// The sequence of pages

// The front end's stations in their order: the pages and the decisions
// between them. Going forward runs each in turn; Back returns to the page
// shown last and runs the stations after it again, so the pages passed
// through get their checks again. What belongs to the run rather than to a
// page (the checks after the language, the reinstall and version
// questions) is done once.
enum class StationKind { Language, Checks, Greeting, Password, License, Readme, Directory, StartMenu };

struct Station {
    StationKind kind;
    int32 text;  // the licence or read-me text; -1 for the first page of its row
};

// The most stations a run has: the four before the texts, a first page
// and the settings' pages for licence and read-me, directory and Start
// menu.
const int32 kMaxStations = 4 + 2 * (kMaxTextPages + 1) + 2;

// How a station was left: a page shown and left with Next; passed without
// a page; Back from its page; the end of the run.
enum class StationExit { Shown, Passed, Back, End };

StationExit ExitOfPage(PageExit exit) {
    return exit == PageExit::Next ? StationExit::Shown : exit == PageExit::Back ? StationExit::Back : StationExit::End;
}

class FrontEnd {
public:
    FrontEnd(RunContext& run, uint64 storedFlags, const ValueArray<int32>& fileSizes)
        : run_(run), storedFlags_(storedFlags), fileSizes_(fileSizes) {}
    ~FrontEnd() {
        if (typedPassword_.Data()) SecureZeroMemory(typedPassword_.Data(), static_cast<SIZE_T>(typedPassword_.Length()));
    }

    bool Run();

private:
    Station StationAt(int32 at) const;
    StationExit Visit(const Station& station, bool back);
    bool RunChecks();
    StationExit TextPage(StationKind kind, int32 index, bool back);
    StationExit ChooseInstallDirectory(bool back);
    StationExit RunDirectoryPage(bool back);
    StationExit ChooseStartMenuFolder(bool back);
    bool Finish();

    RunContext& run_;
    const uint64 storedFlags_;
    const ValueArray<int32>& fileSizes_;
    bool checked_ = false;
    bool languageShown_ = false;
    String typedPassword_;
    bool productFolderTaken_ = false;
    String productFolder_;
    bool noShortcuts_ = false;
};

// The stations by position: the language page, the checks, the greeting,
// the password; the first licence page and one for each licence text; the
// same for read-me; the directory and the Start-menu folder.
Station FrontEnd::StationAt(int32 at) const {
    const int32 licenses = run_.settings.licenseTexts.Count() + 1;
    const int32 readmes = run_.settings.readmeTexts.Count() + 1;
    if (at <= int32(StationKind::Password)) return Station{StationKind(at), 0};
    at -= int32(StationKind::License);
    if (at < licenses) return Station{StationKind::License, at - 1};
    at -= licenses;
    if (at < readmes) return Station{StationKind::Readme, at - 1};
    return Station{StationKind(int32(StationKind::Directory) + at - readmes), 0};
}

bool FrontEnd::Run() {
    const InstallerSettings& settings = run_.settings;
    const int32 count = int32(StationKind::License) + settings.licenseTexts.Count() + settings.readmeTexts.Count() + 4;
    // The positions of the pages shown, the last one on top.
    int32 shown[kMaxStations];
    int32 shownCount = 0;
    for (int32 at = 0; at < count;) {
        const bool back = shownCount > 0 && settings.Offers(WizardSwitch::BackButton);
        switch (Visit(StationAt(at), back)) {
            case StationExit::Shown:
                shown[shownCount++] = at++;
                break;
            case StationExit::Passed:
                ++at;
                break;
            case StationExit::Back:
                if (shownCount > 0) at = shown[--shownCount];
                break;
            case StationExit::End:
                return false;
        }
    }
    return Finish();
}

StationExit FrontEnd::Visit(const Station& station, bool back) {
    const InstallerSettings& settings = run_.settings;
    const bool automatic = run_.automatic;
    switch (station.kind) {
        case StationKind::Language: {
            if (settings.strings.LanguageCount() <= 1 || automatic) return StationExit::Passed;
            StationExit exit = ExitOfPage(ShowLanguagePage(languageShown_));
            languageShown_ = true;
            // The background's title follows the chosen language.
            if (Handles().backgroundWindow) InvalidateRect(Handles().backgroundWindow, nullptr, TRUE);
            return exit;
        }
        case StationKind::Checks:
            return checked_ || RunChecks() ? StationExit::Passed : StationExit::End;
        case StationKind::Greeting:
            if (automatic || run_.Has(SettingsFlag::NoGreeting)) return StationExit::Passed;
            return ExitOfPage(ShowGreetingPage(LookUpString(StringRow::Greeting), back));
        case StationKind::Password:
            if (settings.password.IsEmpty()) return StationExit::Passed;
            return ExitOfPage(ShowPasswordPage(settings.password, typedPassword_, back));
        case StationKind::License:
        case StationKind::Readme:
            return TextPage(station.kind, station.text, back);
        case StationKind::Directory:
            return ChooseInstallDirectory(back);
        case StationKind::StartMenu:
            return ChooseStartMenuFolder(back);
    }
    return StationExit::End;
}

// Once, after the language: the checks whether the installation may run
// on this machine, the master product and the previous installation.
bool FrontEnd::RunChecks() {
    const InstallerSettings& settings = run_.settings;
    // The flag as the settings gave it: the reader clears it where the
    // redirection cannot be switched off, which is exactly the case refused.
    if ((storedFlags_ & SettingsFlag::NoWow64Redirection) && !NoWow64RedirectionPossible()) {
        if (!run_.automatic) ShowError(LookUpString(StringRow::Needs64BitWindows).CStr());
        return false;
    }
    if (settings.excludedSystems & GetOsFamilyBit()) {
        ShowError(FormatString(StringRow::UnsupportedSystem, DescribeOs(OmitServicePack | ShortForm)).CStr());
        return false;
    }
    if (!AdministratorRequirementMet(run_)) return false;
    if (!MasterProductInstalled(run_)) return false;
    FindPreviousInstallation(run_);
    checked_ = true;
    return true;
}

// A licence or read-me page: the first one of its row (string 63 or 64),
// then each text of the settings; blank texts are passed over.
StationExit FrontEnd::TextPage(StationKind kind, int32 index, bool back) {
    if (run_.automatic) return StationExit::Passed;
    const bool license = kind == StationKind::License;
    const Array<String>& texts = license ? run_.settings.licenseTexts : run_.settings.readmeTexts;
    String text = index < 0 ? LookUpString(license ? StringRow::FirstLicensePage : StringRow::FirstReadmePage)
                            : ReplaceTextTokens(texts[index].CStr(), TokensOf(run_.settings));
    if (text.IsBlank()) return StationExit::Passed;
    return ExitOfPage(license ? ShowLicensePage(run_, text, back) : ShowReadmePage(run_, text, back));
}

StationExit FrontEnd::ChooseInstallDirectory(bool back) {
    RunChoices& choices = run_.choices;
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
            ReportRefusal(run_, refusal);
            return StationExit::End;
        }
    } else if (run_.Has(SettingsFlag::CreateUninstaller) && choices.previousFound) {
        // The questions of a reinstallation are asked once in a run.
        if (!choices.reinstall && !ReinstallAccepted(run_)) return StationExit::End;
        choices.reinstall = true;
        directory = choices.previousLocation;
    } else {
        if (directory.IsEmpty()) directory = defaultDirectory;
        if (!run_.automatic && run_.Has(SettingsFlag::AskInstallDirectory)) return RunDirectoryPage(back);
    }
    // Without the page the folder gets the page's checks all the same, and
    // a refusal ends the run.
    return FolderAccepted(run_, directory, false, fileSizes_) ? StationExit::Passed : StationExit::End;
}

// The directory page until it gives a folder that passes its checks, or
// the user goes back or cancels.
StationExit FrontEnd::RunDirectoryPage(bool back) {
    String& directory = run_.choices.installationFolder;
    if (!productFolderTaken_) {
        productFolder_ = ProductFolderOf(directory);
        productFolderTaken_ = true;
    }
    for (;;) {
        PageExit exit = ShowDirectoryPage(run_, directory, productFolder_, fileSizes_, back);
        if (exit != PageExit::Next) return ExitOfPage(exit);
        directory.Trim();
        if (!directory.IsEmpty() && FolderAccepted(run_, directory, true, fileSizes_)) return StationExit::Shown;
    }
}

// The Start-menu folder: the previous installation's, where it has one the
// page would take (below Programs), and then no page; else the page, until
// it gives a folder below Programs or the user refuses the shortcuts.
StationExit FrontEnd::ChooseStartMenuFolder(bool back) {
    RunChoices& choices = run_.choices;
    const String& previousMenu = choices.previousStartMenu;
    if (choices.previousFound && (previousMenu.IsEmpty() || IsStartMenuFolderAcceptable(previousMenu))) {
        if (!previousMenu.IsEmpty()) {
            choices.startMenuFolder = previousMenu;
        } else if (run_.settings.Offers(WizardSwitch::AllowNoStartMenu)) {
            // The previous installation recorded none: the user refused
            // the shortcuts then.
            noShortcuts_ = true;
        }
        return StationExit::Passed;
    }
    if (run_.automatic || !run_.Has(SettingsFlag::AskStartMenuFolder)) return StationExit::Passed;
    String& folder = choices.startMenuFolder;
    for (;;) {
        PageExit exit = ShowStartMenuPage(run_, folder, noShortcuts_, back);
        if (exit != PageExit::Next) return ExitOfPage(exit);
        if (noShortcuts_) return StationExit::Shown;
        folder.Trim();
        if (IsStartMenuFolderAcceptable(folder)) return StationExit::Shown;
        ShowError(InvalidDirectoryText(folder).CStr());
    }
}

// The last page was left with Next: the installation starts. Only now is
// the folder made, so that no page the user left through Back or Cancel
// leaves one behind; then the rights on it, and the run's choices that
// follow from the pages.
bool FrontEnd::Finish() {
    RunChoices& choices = run_.choices;
    const String& directory = choices.installationFolder;
    if (run_.Has(SettingsFlag::NoUninstallerOnRemovableMedia) && IsRemovableDrive(directory)) {
        choices.flags &= ~SettingsFlag::CreateUninstaller;
    }
    if (!CreateFoldersForRun(run_.state, directory)) {
        ReportRefusal(run_, CannotCreateFolderText(directory, LastSystemErrorText()));
        return false;
    }
    if (run_.Has(SettingsFlag::GrantDirectoryRights)) {
        GrantDirectoryAccessLogged(directory.CStr(), run_.log.logText);
    }
    if (noShortcuts_) {
        choices.noStartMenuShortcuts = true;
        choices.startMenuFolder.Clear();
    }
    choices.uninstallFolder = JoinPath(directory, run_.settings.uninstallSubdir);
    return true;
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
    CloseListedApplications(run);
    FrontEnd frontEnd(run, storedFlags, fileSizes);
    return frontEnd.Run();
}
