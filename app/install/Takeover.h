// The takeover of a previous installation's records at the commit of a
// reinstallation, an upgrade or a downgrade: whatever the previous records
// list that this run did not make again goes - files, folders, links,
// associations, shared-file counts, fonts, classes-root keys, the product's
// registry key and Start-menu folder when they are others now, firewall
// exceptions and the PATH entry. What the previous run kept for ever (a
// permanent file, an exception that stays) was never recorded and stays.
//
// The plan is made before the final records are written, and what it lists
// is recorded with them; the removal comes after the commit point, when the
// run is no longer undone, through the uninstaller's own code
// (app/journal/Removal.h and the undo halves of the steps). The records are
// then written again with what could not go (a file in use), for the
// uninstaller. A run stopped between the two leaves the previous items
// recorded: the uninstaller, or the next installation's takeover, removes
// them.
#pragma once

#include "app/common/InstallRunState.h"
#include "core/Array.h"
#include "core/String.h"
#include "format/InstallerSettings.h"

struct RunContext;

struct Takeover {
    bool planned = false;
    // This run's own records, before the plan added the previous ones.
    String ownRecords;
    String ownAssociations;
    String ownFirewall;
    String ownFonts;
    String ownSharedFiles;
    // What the previous records list that this run did not make again.
    Array<String> recordLines;
    Array<FileAssociation> associations;  // all of the previous run's
    Array<String> firewallLines;
    String fonts;
    String sharedFiles;
    String startMenuFolder;
    String productRegistry;
    SearchPathRecord searchPath;
};

// For a reinstallation with an uninstaller: reads the previous Uninstall.DAT
// and uninstall key, lists what this run did not make again and adds it to
// the run's records.
void PlanTakeover(RunContext& run, Takeover& takeover);
// After the commit point: removes what the plan lists, then writes
// Uninstall.DAT and the key's lists again with this run's records and what
// stayed. Notes go to logText.
void CarryOutTakeover(RunContext& run, Takeover& takeover);
