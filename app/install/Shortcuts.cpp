// Shortcuts of the installation and their removal (see Shortcuts.h).
#include "app/install/Shortcuts.h"

#include "app/common/FolderVariables.h"
#include "app/common/GuardedThread.h"
#include "app/common/RunContext.h"
#include "app/frontend/Wizard.h"
#include "app/install/UninstallRegistration.h"
#include "app/journal/Journal.h"
#include "format/InstallerSettings.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/ShellFolders.h"
#include "system/ShellLink.h"
#include "system/SystemInfo.h"
#include "system/Windows.h"

#include <ole2.h>

namespace {

const char kDesktopIni[] = "Desktop.ini";  // the journal's removal knows these names too
const char kDesktopIcon[] = "Desktop Icon.ico";

// The Programs folder itself (an empty text), or a folder below it.
bool IsFolderBelowPrograms(const String& relative) {
    // Empty is accepted because links may lie directly in Programs. RemoveStartMenuFolder treats
    // that case separately and removes nothing.
    return relative.IsEmpty() || IsStartMenuFolderAcceptable(relative);
}

String ProgramsFolder(bool allUsers) { return allUsers ? SMProgramsAllDir() : SMProgramsDir(); }

// Saves a link at `path` (".LNK" appended as CreateShellLink appends it):
// its folders and the link are recorded first, and a link that is there is
// kept until the commit. `path` is returned with its extension.
bool MakeLink(RunContext& run, String& path, const char* target, const char* arguments, const char* working,
              const char* icon) {
    if (!ExtensionEquals(path, "lnk")) path.Append(".LNK");
    const String folder = ParentDirectoryOf(path);
    if (!folder.IsEmpty() && !MakeFolders(run, folder)) return false;
    return KeepBeforeWriting(run, path) && CreateShellLink(path, target, arguments, working, icon);
}

// A link below the Programs folder; on Windows 95 and 98 an all-users link
// gets a copy in the user's own programs folder, returned in `second`.
bool MakeProgramsLink(RunContext& run, const String& name, const char* target, const char* arguments,
                      const char* working, const char* icon, bool allUsers, String& path, String& second) {
    second.Clear();
    path = JoinPath(ProgramsFolder(allUsers), name);
    const String requested(path);
    const bool made = MakeLink(run, path, target, arguments, working, icon);
    if (allUsers && IsWindows95Or98()) {
        String copy = JoinPath(SMProgramsDir(), name);
        if (copy.CompareNoCase(requested) != 0) {
            MakeLink(run, copy, target, arguments, working, icon);
            second = copy;
        }
    }
    return made;
}

// The folders between `base` and the link's own folder, each recorded for
// removal (the uninstaller removes them only when empty): a title such as
// Tools\Editor puts its link into a sub-folder of its own.
void RecordSubfolders(UninstallDataFile& data, const String& base, const String& linkPath) {
    String folder = ParentDirectoryOf(linkPath);
    // With base C:\Desk and link C:\Desk\Tools\Editor.lnk, C:\Desk\Tools is recorded and the climb
    // stops at C:\Desk, which is never recorded here. The length test also ends the climb for a
    // link that does not lie below the base.
    while (folder.Length() > base.Length() && !SamePath(folder, base)) {
        data.RecordForUninstall(folder, RemoveDirectoryRecord);
        // A path that cannot be shortened further has to end the loop, or the same folder would be
        // recorded forever.
        if (!RemoveLastComponent(folder)) break;
    }
}

// One shortcut record made ready: folder variables expanded, the working
// folder settled, a target given in the arguments taken out of them, the
// title and the icon completed.
struct PreparedShortcut {
    String target;
    String title;
    String icon;
    String arguments;
    String workingFolder;
};

// Arguments of the form ~"program" rest: the quoted program (a doubled
// quote inside stands for one) becomes the target, the rest the arguments.
void TakeTargetFromArguments(PreparedShortcut& link) {
    String& arguments = link.arguments;
    if (!arguments.StartsWith("~\"")) return;
    String program;
    // Starts behind the opening ~" pair. For ~"a.exe" /x the loop collects a.exe and breaks with i
    // = 7 on the closing quote; erasing i + 1 = 8 characters and trimming leaves /x. Without a
    // closing quote, everything up to the end counts as the program.
    int32 i = 2;
    for (; i < arguments.Length(); ++i) {
        char c = arguments.CharAt(i);
        if (c == '"') {
            if (arguments.CharAt(i + 1) != '"') break;
            ++i;
        }
        program.Append(c);
    }
    arguments.Erase(0, i + 1);
    arguments.TrimLeft();
    program.Trim();
    // Doubled quotes can leave the program itself in quotes: ~"""a.exe""" collects "a.exe" with
    // its quotes, which are taken off here. Blanks are trimmed first so that they do not hide the
    // enclosing pair.
    program.StripEnclosing('"');
    link.target = program;
}

PreparedShortcut Prepare(const RunContext& run, const ShortcutRecord& record) {
    PreparedShortcut link;
    link.arguments = FolderVariables::Expanded(record.arguments);
    link.workingFolder = FolderVariables::Expanded(record.workingFolder);
    link.workingFolder.Trim();
    link.workingFolder.StripEnclosing('"');
    // The folder must exist at the moment the link is made; an empty or missing one is replaced by
    // the installation folder.
    if (link.workingFolder.IsEmpty() || !DirectoryExists(link.workingFolder))
        link.workingFolder = run.choices.installationFolder;
    link.target = record.expandTarget ? FolderVariables::Expanded(record.target) : record.target;
    // Has to follow the expansion of the arguments and the setting of the target, which it may
    // replace, and precede the title, which may be formed from the final target's file name. A
    // program taken from the arguments is therefore expanded even when expandTarget is off.
    TakeTargetFromArguments(link);
    link.title = record.title;
    if (link.title.IsEmpty()) link.title = FormatString(StringRow::ShortcutTitleFromFile, FileNameOf(link.target));
    link.icon = FolderVariables::Expanded(record.icon);
    // A relative icon name is taken as a file in the uninstall folder. An empty one stays empty,
    // so no folder path is passed off as an icon.
    if (!link.icon.IsEmpty() && !IsAbsolutePath(link.icon))
        link.icon = JoinPath(run.choices.uninstallFolder, link.icon);
    return link;
}

// Makes the links of one run. The object remembers whether the log's empty line was written and
// whether the desktop folder is ready, so a single object has to serve all records; a second one
// would repeat both. It holds a reference to the run, which must outlive it.
class ShortcutStep {
public:
    explicit ShortcutStep(RunContext& run)
        : run_(run),
          allUsers_(run.settings.shortcutMode == ShortcutMode::AllUsers),
          detailed_(run.Has(SettingsFlag::DetailedLog)) {}

    void MakeRecordLinks(const ShortcutRecord& record);
    void MakeUninstallerLinks();
    void MakeRootLink();

private:
    // A line of the detailed log; the step's first line comes after an empty
    // line.
    void Logged(const String& line);
    // Unlike Logged, this does not depend on the detailed log: a failed link always reaches
    // errorText, and the step goes on with the next one.
    void Failed(const String& path) { AppendFileFailure(run_.log.errorText, path.CStr()); }
    void Record(const String& path, int kind) { run_.uninstallData.RecordForUninstall(path, kind); }
    const String& DesktopFolder();
    // The Start-menu folder joined with `name`, or false: when the user
    // refused the Start-menu shortcuts, and (with the reason in errorText)
    // when the run's Start-menu text leads outside the Programs folder.
    bool StartMenuName(const String& name, String& joined);

    RunContext& run_;
    const bool allUsers_;
    const bool detailed_;
    bool firstLogLine_ = true;
    bool desktopFolderReady_ = false;
    String desktopFolder_;
};

void ShortcutStep::Logged(const String& line) {
    if (!detailed_) return;
    // The flag is cleared only when a line is really written, so a run that logs no shortcut gets
    // no stray empty line.
    if (firstLogLine_) {
        firstLogLine_ = false;
        run_.log.logText.Append("\r\n");
    }
    run_.log.logText.Append(line);
}

// The desktop folder of the links, made on first use: its Desktop.ini and
// the folder are recorded, and the settings' icon is saved in the uninstall
// folder and named by Desktop.ini.
const String& ShortcutStep::DesktopFolder() {
    if (desktopFolderReady_) return desktopFolder_;
    desktopFolderReady_ = true;
    const InstallerSettings& settings = run_.settings;
    String& errors = run_.log.errorText;
    desktopFolder_ = JoinPath(allUsers_ ? DesktopAllDir() : DesktopDir(), settings.desktopFolderName);
    if (!MakeFolders(run_, desktopFolder_)) {
        errors.AppendFormat("Failed to create directory %s: %s\r\n\r\n", desktopFolder_.CStr(),
                            LastSystemErrorText().CStr());
    }
    String ini = JoinPath(desktopFolder_, kDesktopIni);
    Record(ini, RemoveFileRecord);
    Record(desktopFolder_, RemoveDirectoryRecord);
    if (settings.desktopFolderIcon.IsEmpty()) return desktopFolder_;
    String icon = JoinPath(run_.choices.uninstallFolder, kDesktopIcon);
    if (!KeepBeforeWriting(run_, icon) || !WriteFileReplacing(icon, settings.desktopFolderIcon)) {
        errors.AppendFormat("Failed to create Desktop shortcut folder icon \"%s\"\r\n", icon.CStr());
        return desktopFolder_;
    }
    // The whole file, a copy of one that is there kept for the rollback.
    // Names outside ASCII make it UTF-16, the form the shell reads them in.
    if (!KeepBeforeWriting(run_, ini, true)) return desktopFolder_;
    ClearAttributes(ini, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    if (!WriteProfileFile(ini, "[.ShellClassInfo]\r\nIconFile=" + icon + "\r\nIconIndex=0\r\n")) {
        errors.AppendFormat("Failed to write \"%s\": %s\r\n\r\n", ini.CStr(), LastSystemErrorText().CStr());
    }
    Record(icon, RemoveFileRecord);
    ChangeAttributes(desktopFolder_, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM);
    const uint32 hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ChangeAttributes(ini, hiddenSystem, hiddenSystem);
    return desktopFolder_;
}

bool ShortcutStep::StartMenuName(const String& name, String& joined) {
    // The user refused the Start-menu shortcuts: none is made, and that is
    // no failure.
    if (run_.choices.noStartMenuShortcuts) return false;
    const String& folder = run_.choices.startMenuFolder;
    if (!IsFolderBelowPrograms(folder)) {
        run_.log.errorText.AppendFormat("Start-menu folder refused (not a folder below Programs): %s\r\n\r\n",
                                        folder.CStr());
        return false;
    }
    joined = JoinPath(folder, name);
    return true;
}

void ShortcutStep::MakeRecordLinks(const ShortcutRecord& record) {
    PreparedShortcut link = Prepare(run_, record);
    const char* target = link.target.CStr();
    const char* arguments = link.arguments.CStr();
    const char* working = link.workingFolder.CStr();
    const char* icon = link.icon.CStr();
    const bool keep = !record.permanent;
    const bool inSubfolder = link.title.FindChar('\\') >= 0;

    if (record.desktop) {
        String path;
        String base;
        bool made;
        const char* kind;
        if (run_.settings.desktopFolderName.IsEmpty()) {
            base = allUsers_ ? DesktopAllDir() : DesktopDir();
            kind = "Desktop";
        } else {
            base = DesktopFolder();
            kind = "Desktop Folder";
        }
        path = JoinPath(base, link.title);
        made = MakeLink(run_, path, target, arguments, working, icon);
        if (made) {
            Logged(String::Format("%s Shortcut(%s) >>> %s\r\n", kind, link.title.CStr(), path.CStr()));
            if (keep) {
                Record(path, RemoveFileRecord);
                if (inSubfolder) RecordSubfolders(run_.uninstallData, base, path);
            }
        } else {
            Failed(path);
        }
    }

    if (record.startMenu) {
        String name;
        String path;
        String second;
        if (StartMenuName(link.title, name)) {
            if (MakeProgramsLink(run_, name, target, arguments, working, icon, allUsers_, path, second)) {
                Logged(String::Format("Start Menu Shortcut(%s) >>> %s\r\n", link.title.CStr(), path.CStr()));
                if (keep) {
                    Record(path, RemoveFileRecord);
                    Record(second, RemoveFileRecord);
                    if (inSubfolder) {
                        String folder = StartMenuFolderPath(run_.choices.startMenuFolder, allUsers_);
                        RecordSubfolders(run_.uninstallData, folder, path);
                        if (!second.IsEmpty())
                            RecordSubfolders(run_.uninstallData,
                                             JoinPath(SMProgramsDir(), run_.choices.startMenuFolder), second);
                    }
                }
            } else {
                Failed(path);
            }
        }
    }

    if (record.startup) {
        String path = JoinPath(allUsers_ ? StartupAllDir() : StartupDir(), link.title);
        if (MakeLink(run_, path, target, arguments, working, icon)) {
            Logged(String::Format("Startup Shortcut(%s) >>> %s\r\n", link.title.CStr(), path.CStr()));
            if (keep) Record(path, RemoveFileRecord);
        } else {
            Failed(path);
        }
    }

    if (!record.folder.IsEmpty()) {
        String path = JoinPath(FolderVariables::Expanded(record.folder), link.title);
        if (MakeLink(run_, path, target, arguments, working, icon)) {
            Logged(String::Format("Shortcut(%s) >>> %s\r\n", link.title.CStr(), path.CStr()));
            if (keep) {
                Record(path, RemoveFileRecord);
                Record(ParentDirectoryOf(path), RemoveDirectoryRecord);
            }
        } else {
            Failed(path);
        }
    }
}

// The uninstaller's links are never permanent: they go with the product.
void ShortcutStep::MakeUninstallerLinks() {
    const InstallerSettings& settings = run_.settings;
    String title = LookUpString(StringRow::UninstallShortcutTitle);
    String uninstaller = UninstallerPath(run_);
    String arguments = UninstallerArguments(settings);
    if (run_.Has(SettingsFlag::UninstallerStartMenuShortcut)) {
        String name;
        String path;
        String second;
        if (StartMenuName(title, name)) {
            if (MakeProgramsLink(run_, name, uninstaller.CStr(), arguments.CStr(), "", "", allUsers_, path,
                                 second)) {
                Logged(String::Format("Uninstaller Shortcut >>> %s\r\n", path.CStr()));
                Record(path, RemoveFileRecord);
                Record(second, RemoveFileRecord);
            } else {
                Failed(path);
            }
        }
    }
    if (run_.Has(SettingsFlag::UninstallerShortcutInUninstallFolder)) {
        String path = JoinPath(run_.choices.uninstallFolder, title);
        if (MakeLink(run_, path, uninstaller.CStr(), arguments.CStr(), "", "")) {
            Logged(String::Format("Uninstaller Shortcut >>> %s\r\n", path.CStr()));
            Record(path, RemoveFileRecord);
        } else {
            Failed(path);
        }
    }
}

// Only on a USB drive: a stick carries the product from machine to machine,
// and the link in its root is how it is started there.
void ShortcutStep::MakeRootLink() {
    const InstallerSettings& settings = run_.settings;
    char drive = DriveLetterOf(run_.choices.installationFolder);
    if (drive == 0 || !IsUsbDrive(drive)) return;
    String target = FolderVariables::Expanded(settings.rootShortcutTarget);
    String title = FolderVariables::Expanded(ReplaceTextTokens(settings.rootShortcutName.CStr(), TokensOf(settings)));
    String path = String::Format("%c:\\%s.lnk", drive, title.CStr());
    if (MakeLink(run_, path, target.CStr(), "", "", "")) {
        Logged(String::Format("Root Shortcut(%s) >>> %s\r\n", title.CStr(), path.CStr()));
        Record(path, RemoveFileRecord);
    } else {
        Failed(path);
    }
}

// The root link on its guarded thread, with COM of its own.
DWORD WINAPI MakeRootLinkOnThread(void* step) {
    CoInitialize(nullptr);
    static_cast<ShortcutStep*>(step)->MakeRootLink();
    CoUninitialize();
    return 0;
}

// The records of the run in their order: the settings' own, those of the
// product's files, then the uninstaller's desktop link and the log's
// Start-menu link.
Array<ShortcutRecord> RunShortcutRecords(const RunContext& run) {
    // A copy, so that the records appended below do not end up in the run's settings.
    Array<ShortcutRecord> records(run.settings.shortcuts);
    for (const ShortcutRecord& record : run.state.fileShortcuts) records.Append(record);
    if (run.Has(SettingsFlag::CreateUninstaller) && run.Has(SettingsFlag::UninstallerDesktopShortcut)) {
        ShortcutRecord* record = records.AppendNew();
        record->desktop = true;
        record->startMenu = false;
        // The path is already final; expanding it could alter a folder name that happens to look
        // like a variable. Prepare still expands the arguments.
        record->expandTarget = false;
        record->target = UninstallerPath(run);
        record->arguments = UninstallerArguments(run.settings);
        record->title = LookUpString(StringRow::UninstallShortcutTitle);
    }
    String logPath = run.InstallLogPath();
    if (run.Has(SettingsFlag::LogShortcut) && !logPath.IsEmpty()) {
        ShortcutRecord* record = records.AppendNew();
        record->startMenu = true;
        record->expandTarget = false;
        record->target = logPath;
        record->title = LookUpString(StringRow::LogShortcutTitle);
    }
    return records;
}

}  // namespace

void CreateShortcuts(RunContext& run) {
    Array<ShortcutRecord> records = RunShortcutRecords(run);
    ShortcutStep step(run);
    for (const ShortcutRecord& record : records) step.MakeRecordLinks(record);
    if (run.Has(SettingsFlag::CreateUninstaller)) step.MakeUninstallerLinks();
    CreateRootShortcut(run, MakeRootLinkOnThread, &step);
}

void CreateRootShortcut(RunContext& run, LPTHREAD_START_ROUTINE routine, void* step) {
    // A crash there ends that thread only: it is this step's failure.
    if (!run.settings.rootShortcutTarget.IsEmpty() && !RunGuarded(routine, step))
        run.log.errorText.Append("Crash while installing root shortcut.\r\n");
}

String StartMenuFolderPath(const String& relative, bool allUsers) {
    if (!IsFolderBelowPrograms(relative)) return String();
    String folder(relative);
    folder.RemoveTrailingRun('\\');
    return JoinPath(ProgramsFolder(allUsers), folder);
}

bool RemoveStartMenuFolder(const String& relative, bool allUsers, String& errorText) {
    String folder = StartMenuFolderPath(relative, allUsers);
    if (folder.IsEmpty()) {
        errorText.AppendFormat("Start-menu folder not removed (not a folder below Programs): %s\r\n\r\n",
                               relative.CStr());
        return false;
    }
    String programs = ProgramsFolder(allUsers);
    if (SamePath(folder, programs)) return true;
    const String startMenuFolder(folder);
    // For Vendor\Product this removes Product, then Vendor, and stops at Programs. The first
    // folder that cannot be removed ends the climb, so a Vendor folder shared with another product
    // stays.
    while (folder.Length() > programs.Length() && !SamePath(folder, programs)) {
        if (!RemoveFolder(folder) || !RemoveLastComponent(folder)) break;
    }
    // Only the product's own folder decides the result, hence the copy taken before the loop
    // shortens `folder`. A remaining parent is no failure, and a folder that was already gone
    // counts as success.
    return GetAttributes(startMenuFolder) == INVALID_FILE_ATTRIBUTES;
}
