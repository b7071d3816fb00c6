// File-type associations: the installation makes the settings' extensions
// name a document type with a shell verb, keeping every default value it
// replaces in a backup value of the same key; the uninstaller puts those
// values back and removes the keys that only the association used.
//
// The backup value's name comes from the product name as the uninstall key
// stores it (DisplayName), so both halves agree even when /n: renamed the
// product.
#pragma once

#include "app/common/DeploymentScope.h"
#include "core/Array.h"
#include "core/String.h"
#include "format/InstallerSettings.h"

struct RunContext;

// "<product name> Backup" without backslashes, CR, LF and tabs.
String AssociationBackupName(const String& productName);

// The settings' associations for the run's language: each extension names
// its document type (an empty type: the one the extension names already;
// "!Name": that one when there is one, else Name), the type gets its
// description, icon and verb with its command. Every association tried
// adds its line "extension~!~type~!~verb" to associationText; a failure is
// a line of errorText. The shell hears of the change at the end.
void CreateAssociations(RunContext& run);

// The undo half for the associations Uninstall.DAT lists (extension, type
// and verb of each), with the product name the uninstall key stores:
// - the extension's earlier default comes back from its backup only while
//   the extension still names the type; when another program took the
//   extension over since, its key is left as it is;
// - the type's description, icon, default verb and command come back from
//   their backups; an icon or a verb without one is removed;
// - a default verb that names the removed verb goes too; "shell" goes when
//   nothing is left in it, the type when it has no sub-keys left;
// - with the type gone, an extension that was not restored and names no
//   other type loses its default value, and its key when nothing else is
//   left in it.
// Failures are silent. The shell hears of the change at the end.
// The keys are those of the installation's scope.
void RemoveAssociations(const Array<FileAssociation>& associations, const String& productName,
                        DeploymentScope scope = DeploymentScope::Machine);

// The takeover of an upgrade: the associations an earlier installation made
// (`earlier`) that this run did not make again (`now`) are undone as above;
// where this run uses the same document type, only a verb it no longer has
// goes, and an extension it no longer names gets its earlier default back;
// the type's own values stay this run's.
void RemoveAssociationsNoLongerMade(const Array<FileAssociation>& earlier, const Array<FileAssociation>& now,
                                    const String& productName, DeploymentScope scope = DeploymentScope::Machine);
