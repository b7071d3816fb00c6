// The removal of what an installation's records name, one piece of code for
// the three that remove: the uninstaller, the takeover of a previous
// version's records at an upgrade's commit, and the rollback of a journal.
// Every path is checked before anything is removed (RemovalRules.h): a
// record that reaches beyond the product is refused and reported, never
// acted on. Inside the installation folder each deletion goes through
// LinkSafeDeletion, so that a link swapped in meanwhile cannot lead it
// elsewhere; a folder goes only when it is empty, and never one of the
// guarded folders (the system's and the shell's folders, and those above
// them).
#pragma once

#include "app/common/DeploymentScope.h"
#include "app/common/UninstallDataFile.h"
#include "core/Array.h"
#include "core/String.h"
#include "format/InstallerSettings.h"
#include "system/LinkSafeDeletion.h"

// Where removals act, and where what fails goes.
struct RemovalScope {
    // Both folders full and canonical; errors: a line for each refusal and
    // each file that stays.
    RemovalScope(const String& installFolder, const String& uninstallFolder, String& errors);

    String installFolder;
    String uninstallFolder;
    // In full, canonical form: folders never removed, nor any folder above
    // one of them.
    Array<String> guardedFolders;
    String& errors;
    // The uninstaller's progress follows the removal of files; the takeover
    // at a commit shows none.
    bool showProgress = true;
    // Set by RemoveRecordLines: the recorded folders above the installation
    // folder (the installation made them), deepest first. They can only go
    // after the installation folder.
    Array<String> foldersAbove;
    // Whose classes and product key the records name: the machine's, or the
    // user's alone (a machine's product of the same key keeps its own).
    DeploymentScope deployment = DeploymentScope::Machine;
    // Where "Removed: <what>" goes for each record that was there and is
    // gone (the uninstaller's log); null for no such lines.
    String* removedLog = nullptr;
};

// The folders a scope guards on this machine: the Windows, System and
// Program Files folders, the shell folders, the user profiles.
Array<String> GuardedFolders();

// "Not removed: the <what> "<text>" is not one this uninstaller may remove."
void AppendRefusal(RemovalScope& scope, const char* what, const String& text);
// "Removed: <what>" in the scope's removedLog, when it has one.
void LogRemoved(RemovalScope& scope, const String& what);
// A folder that may go (when it is empty, or as a whole): not guarded, not a
// link, not reached through a link below the installation folder.
bool MayRemoveFolder(const RemovalScope& scope, const String& canonical);
// An association names an extension key and a document-type key directly
// below the classes root and a verb below the type's "shell".
bool IsAcceptableAssociation(const FileAssociation& association);

// Removes what record lines of Uninstall.DAT's form name: links first (with
// the folders that only held links), then files, the classes-root keys of
// "!" lines that `associations` name, and the "~" folders deepest first,
// each with the parents it leaves empty up to the installation folder. A
// file that stays is a line of errors and is recorded again in `left`, as
// is a folder that stays. The files that went are taken out of the
// operations pending for the next restart.
void RemoveRecordLines(RemovalScope& scope, const Array<String>& lines, const Array<FileAssociation>& associations,
                       UninstallDataFile& left);
// The links among record lines (".lnk" files, a desktop folder's
// "Desktop.ini" and "Desktop Icon.ico"), then the recorded folders left
// empty, deepest first. A link that stays is a line of errorText.
void RemoveRecordedShortcuts(const Array<String>& recordLines, String& errorText);
// A file, or an empty folder, that the scope may remove: inside the
// installation folder through `inside`, elsewhere by path. A path that is
// not acceptable is refused.
DeletionOutcome RemoveRecordedPath(RemovalScope& scope, LinkSafeDeletion& inside, const String& path);
// The thumbnail cache the shell may have left in a folder, and the files a
// killed installation left beside its targets there.
void RemoveLeftovers(const String& folder);

// The fonts of a ProductFonts text (pairs of quoted value name and file
// name): each unregistered, its resource removed and its file deleted, after
// a question for each when `askFirst`. Refused entries are lines of errors.
// True when a font went.
bool RemoveFonts(RemovalScope& scope, const String& productFonts, bool askFirst);
// The product's key below Software (a ProductRegistry value) in HKLM and
// HKCU (HKCU alone for the user's own installation) with all below it, then the vendor's keys above it while they are
// empty; never Software itself.
void RemoveProductKey(RemovalScope& scope, const String& productRegistry);
