// Undoing a run from its journal (Journal.h), and finishing the clean-up of
// one that was committed: in the installation after Cancel or a failure,
// and for a run that was ended from outside, by the product's uninstaller
// or the next installer of the product (RecoverInterruptedRun).
//
// What is undone, the last change first: files and folders the run made
// are removed; files it replaced or deleted come back from their backups
// (renames on one volume, so with their times and attributes); what it
// registered for the next restart is taken back and its temporary files
// deleted; registry keys it made are deleted and values it changed get
// their earlier form back (the uninstall key, associations, shared-file
// counts, fonts, the PATH value, the product's keys, the settings' values);
// font resources it added and firewall exceptions it opened go. COM and
// type-library registration and batches are not undone.
#pragma once

#include "app/common/DeploymentScope.h"
#include "core/Array.h"
#include "core/String.h"
#include "format/JournalText.h"
#include "system/Firewall.h"

// Undoes the records. The journal's file (`journalPath`, empty for none) is
// deleted once everything but the product's uninstall key is undone; the
// key's own record (the key this run made, or its value that names the
// journal) comes last, so that a run stopped meanwhile can still be found
// and finished. `running` is the program that runs: its file is never
// removed (its own removal takes it), and a backup of it is deleted instead
// of put back. A record that reaches beyond what an installation may change
// is refused. What could not be undone becomes a line of `log`; returns how
// many those are.
int RollBack(const Array<JournalRecord>& records, const String& journalPath, const String& running, String& log,
             Firewall* firewall = nullptr);

// After the commit point: every backup the records name is deleted (one
// that another program holds goes at the next restart), then the journal's
// file.
void FinishCommit(const Array<JournalRecord>& records, const String& journalPath);

// Where the journal of a run of the product (`keyName`) that is not finished
// lies: where the uninstall key's value names it (a folder below the
// installation folder, and its own name), else in the uninstall folder.
// False when the key shows no such run (no value naming a journal, no
// journal file) or names a journal that is not its own.
bool FindInterruptedRun(const String& keyName, DeploymentScope scope, String& journalPath);

// The run that the product's uninstall key (`keyName`) or its uninstall
// folder shows as not finished: a journal that holds the commit record is
// finished (FinishCommit), any other is rolled back. A key that names a
// journal that is gone loses that value; when no Uninstall.DAT is there
// either, the key was made by that run and goes too, with its folders that
// are empty. Lines of `log` say what was done.
enum class Recovery {
    None,      // no such run
    Finished,  // rolled back, or its commit finished
    Stuck,     // a journal that cannot be read, or a rollback that could not undo everything: it stays
};
Recovery RecoverInterruptedRun(const String& keyName, DeploymentScope scope, const String& running, String& log);
