// The takeover of a previous installation's records (see Takeover.h).
#include "app/install/Takeover.h"

#include "app/common/RecordedPaths.h"
#include "app/common/RunContext.h"
#include "app/common/UninstallFileText.h"
#include "app/install/Associations.h"
#include "app/install/Firewall.h"
#include "app/install/SearchPath.h"
#include "app/install/SharedFiles.h"
#include "app/install/Shortcuts.h"
#include "app/install/UninstallRegistration.h"
#include "app/journal/Removal.h"
#include "app/journal/RemovalRules.h"
#include "format/UninstallDataText.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

// The first field of a firewall line: its port or program.
String FirewallTarget(const String& line) {
    String target(line);
    target.TruncateAtChar(';');
    target.Trim();
    return target;
}

// All three fields have to agree, letter case aside: the same extension and type under another
// verb is a different association.
bool SameAssociation(const FileAssociation& a, const FileAssociation& b) {
    return a.extension.CompareNoCase(b.extension) == 0 && a.documentType.CompareNoCase(b.documentType) == 0 &&
           a.verb.CompareNoCase(b.verb) == 0;
}

// The associations of an association text ("ext~!~type~!~verb" lines).
Array<FileAssociation> AssociationsOf(const String& text) {
    // The parser fills the lists it is handed by reference, so one that is not wanted still needs
    // a place to go; only the associations are returned.
    Array<String> unusedLines, unusedFirewall;
    Array<FileAssociation> associations;
    Array<AutoCloseEntry> unusedAutoClose;
    StringTable unusedStrings;
    UninstallDataParse parse = {unusedLines, unusedFirewall, associations, unusedAutoClose, unusedStrings, 0};
    // An association text holds bare lines, and the section heading put before them makes the
    // parser read them as associations.
    ParseUninstallDataText("[Associations]\r\n" + text, parse);
    return associations;
}

String KeyPathOf(const RunContext& run) { return String(UninstallKeyPath) + "\\" + UninstallKeyName(run.settings); }

}  // namespace

// Works out what the previous installation recorded and this run did not make again. The
// differences go to takeover for CarryOutTakeover, and are also added to the run's own texts,
// which from here on name both installations' items until CarryOutTakeover puts them back. The
// previous values are read from the key this run's settings name, so this has to come before the
// run writes its own values there.
void PlanTakeover(RunContext& run, Takeover& takeover) {
    // Every early return below leaves planned unset, and CarryOutTakeover then does nothing.
    takeover = Takeover();
    if (!run.choices.reinstall || !run.Has(SettingsFlag::CreateUninstaller)) return;
    UninstallDataFile& data = run.uninstallData;
    InstallRunState& state = run.state;
    RegistryKey key;
    if (key.Open(ScopeRoot(run.scope), KeyPathOf(run).CStr(), RegistryKey::OpenOnly, RegistryKey::ReadAccess) ==
        RegistryKey::OpenFailed) {
        return;
    }
    const String location = key.ReadString("InstallLocation", "", 0);
    String subfolder = key.ReadString("UninstallSubdir", "", 0);
    subfolder.Trim();
    const String previousRegistry = key.ReadString("ProductRegistry", "", 0);
    key.Close();
    takeover.planned = true;
    // Copies taken before anything is added below: they are the run's own part alone, which
    // CarryOutTakeover restores.
    takeover.ownRecords = data.RecordLines();
    takeover.ownAssociations = data.associationText;
    takeover.ownFirewall = data.firewallText;
    takeover.ownFonts = state.productFonts;
    takeover.ownSharedFiles = state.sharedFilesText;

    // The previous Uninstall.DAT, as the uninstaller reads it (in the ANSI
    // code page when the key does not say UTF-8).
    String text;
    Array<String> lines, firewallLines;
    Array<AutoCloseEntry> unusedAutoClose;
    StringTable unusedStrings;
    // With a refused location or an unreadable file the lists stay empty, so no records,
    // associations or firewall lines are taken over; fonts, shared files, the Start-menu folder
    // and the product key come from elsewhere and are still compared.
    if (IsAcceptableInstallLocation(location, subfolder) &&
        ReadUninstallFileText(JoinPath(JoinPath(location, subfolder), "Uninstall.DAT"), run.choices.previousFilesUtf8,
                              text) == FileErrorCode::Success) {
        // The associations go straight into takeover, including those made again; CarryOutTakeover
        // sorts these out, whereas recordLines receives the difference only.
        UninstallDataParse parse = {lines, firewallLines, takeover.associations, unusedAutoClose, unusedStrings, 0};
        ParseUninstallDataText(text, parse);
    }
    // Made again: recorded by this run, or a file it wrote.
    PathSet own;
    Array<String> ownLines;
    String::SplitToList(takeover.ownRecords.CStr(), '\n', ownLines);
    for (String& line : ownLines) {
        // The text is split at the line feed, so a carriage return left at the end would keep
        // equal lines from matching.
        line.TrimRight("\r");
        own.Add(line);
    }
    for (const String& line : lines) {
        if (line.IsBlank() || own.Contains(line)) continue;
        // The first character tells the kind: "~" a folder, "!" a class key, anything else a file.
        // "~C:\App\Old" is recorded as the folder "C:\App\Old".
        const bool marked = line.StartsWithChar('~') || line.StartsWithChar('!');
        // A file this run wrote may have no record of its own; without this test its old record
        // would get the new file deleted.
        if (!marked && state.installedFiles.Contains(line)) continue;
        takeover.recordLines.Append(line);
        if (marked) {
            data.RecordForUninstall(String(line.CStr() + 1),
                                    line.StartsWithChar('~') ? RemoveDirectoryRecord : RemoveClassKeyRecord);
        } else {
            data.RecordForUninstall(line, RemoveFileRecord);
        }
    }
    // Parsed once, before the loop adds previous associations to the same text, so the comparison
    // is against this run's own.
    const Array<FileAssociation> made = AssociationsOf(data.associationText);
    for (const FileAssociation& old : takeover.associations) {
        bool again = false;
        for (const FileAssociation& association : made) again = again || SameAssociation(old, association);
        if (!again) {
            data.associationText.AppendFormat("%s~!~%s~!~%s\r\n", old.extension.CStr(), old.documentType.CStr(),
                                              old.verb.CStr());
        }
    }
    Array<String> ownFirewall;
    String::SplitToList(takeover.ownFirewall.CStr(), '\n', ownFirewall);
    for (const String& line : firewallLines) {
        if (line.IsBlank()) continue;
        bool again = false;
        // The first field alone decides: if this run has a line for the same port or program, the
        // old line is not listed for removal, even when its other fields differ.
        for (const String& mine : ownFirewall) again = again || FirewallTarget(mine).CompareNoCase(FirewallTarget(line)) == 0;
        if (again) continue;
        takeover.firewallLines.Append(line);
        data.firewallText.Append(line);
        data.firewallText.Append("\r\n");
    }
    // Fonts and shared files of the key.
    Array<FontEntry> previousFonts, fonts;
    ParseFontList(run.choices.previousFonts, previousFonts);
    ParseFontList(state.productFonts, fonts);
    for (const FontEntry& old : previousFonts) {
        bool again = false;
        // Fonts are matched by file name, so one registered under a new value name with the same
        // file counts as made again.
        for (const FontEntry& font : fonts) again = again || font.fileName.CompareNoCase(old.fileName) == 0;
        if (again) continue;
        // The blank at the end separates this entry from the next one appended.
        String entry = String::Format("\"%s\" \"%s\" ", old.valueName.CStr(), old.fileName.CStr());
        takeover.fonts.Append(entry);
        state.productFonts.Append(entry);
    }
    // CountSharedFiles fills this list, so the counting has to be done before the plan.
    takeover.sharedFiles = state.sharedFilesDropped;
    if (!takeover.sharedFiles.IsEmpty()) {
        if (!state.sharedFilesText.IsEmpty()) state.sharedFilesText.Append(';');
        state.sharedFilesText.Append(takeover.sharedFiles);
    }
    // A change of letter case alone names the same folder, which must not be removed.
    const String& previousMenu = run.choices.previousStartMenu;
    if (!previousMenu.IsBlank() && previousMenu.CompareNoCase(run.choices.startMenuFolder) != 0)
        takeover.startMenuFolder = previousMenu;
    if (!previousRegistry.IsBlank() && previousRegistry.CompareNoCase(run.settings.productRegistry) != 0)
        takeover.productRegistry = previousRegistry;
    // Without the PATH step the previous record was carried over; it goes.
    if (!run.Has(SettingsFlag::AddToAutoexecPath)) takeover.searchPath = state.searchPathRecord;
}

// Removes what PlanTakeover listed, then rewrites the run's records as its own part plus whatever
// could not be removed, so that a later uninstallation still finds it.
void CarryOutTakeover(RunContext& run, Takeover& takeover) {
    if (!takeover.planned) return;
    UninstallDataFile& data = run.uninstallData;
    InstallRunState& state = run.state;
    String& notes = run.log.logText;
    const String install = CanonicalPath(run.choices.installationFolder);
    RemovalScope scope(install, CanonicalPath(run.choices.uninstallFolder), notes);
    scope.showProgress = false;
    scope.deployment = run.scope;

    UninstallDataFile left;
    RemoveRecordLines(scope, takeover.recordLines, takeover.associations, left);
    // Compared with the saved copy, because data.associationText now holds the previous
    // associations too and none would count as dropped.
    RemoveAssociationsNoLongerMade(takeover.associations, AssociationsOf(takeover.ownAssociations),
                                   run.settings.productName, run.scope);
    Array<String> firewallLeft;
    RemoveFirewallExceptions(takeover.firewallLines, SystemFirewall(), firewallLeft);
    RemoveFonts(scope, takeover.fonts, false);
    bool sharedReleased = true;
    if (!takeover.sharedFiles.IsEmpty()) {
        Array<SharedFileEntry> entries, accepted;
        ParseSharedFileList(takeover.sharedFiles, entries);
        for (const SharedFileEntry& entry : entries) {
            // ReleaseSharedFileCounts expects entries that have already passed the uninstaller's
            // path rules.
            if (IsAcceptableRecordPath(entry.path)) accepted.Append(entry);
        }
        // No question is asked before a file is deleted, and the SharedDLLs key is not treated as
        // made by the product. False means that no count was lowered.
        sharedReleased = ReleaseSharedFileCounts(accepted, false, false, notes);
    }
    // Comes after the record lines, since only an empty folder is removed and the old links have
    // to be gone first.
    if (!takeover.startMenuFolder.IsEmpty())
        RemoveStartMenuFolder(takeover.startMenuFolder, run.settings.shortcutMode == ShortcutMode::AllUsers, notes);
    if (!takeover.productRegistry.IsEmpty()) RemoveProductKey(scope, takeover.productRegistry);
    if (!takeover.searchPath.pathEntry.IsEmpty() || !takeover.searchPath.autoexecText.IsEmpty()) {
        String message = RemoveSearchPathRecord(takeover.searchPath);
        notes.Append(message);
        // An empty message means success. Otherwise the record stays in state and is written back
        // to the key below.
        if (message.IsEmpty()) state.searchPathRecord = SearchPathRecord();
    }

    // The records again: this run's, and what of the previous run's stayed.
    data.SetRecordLines(takeover.ownRecords + left.RecordLines());
    data.associationText = takeover.ownAssociations;
    data.firewallText = takeover.ownFirewall;
    for (const String& line : firewallLeft) {
        data.firewallText.Append(line);
        data.firewallText.Append("\r\n");
    }
    state.productFonts = takeover.ownFonts;
    // If the counts were not released, the text keeps the form the plan gave it: own "A" and
    // dropped "B" stay "A;B", so B's count can still be taken back later.
    if (sharedReleased) state.sharedFilesText = takeover.ownSharedFiles;
    RegistryKey key;
    // The key is opened but never created here; when that fails, its values stay as they were and
    // the data file is still saved.
    if (key.Open(ScopeRoot(run.scope), KeyPathOf(run).CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) !=
        RegistryKey::OpenFailed) {
        key.WriteString("ProductFonts", state.productFonts, RegistryKey::DeleteWhenEmpty);
        key.WriteString("SharedFiles", state.sharedFilesText, RegistryKey::DeleteWhenEmpty);
        WriteSearchPathRecord(key, state.searchPathRecord);
    }
    // Saved last, when the texts have their final content; a failure goes to the log text, not to
    // errorText.
    if (!data.Save(run)) AppendFileFailure(notes, run.UninstallDataPath().CStr());
}
