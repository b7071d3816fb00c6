// The clean-up of the system's list of file operations pending for the next
// restart, after files were written (installation) or removed (uninstall
// run): a pending deletion of such a file is dropped, so that the restart
// does not delete what was just installed, and a pending move onto such a
// file is cancelled, its temporary source file going to the recycle bin,
// so that the restart does not overwrite it with an older copy.
//
// Every other entry stays exactly as it was: the list is read and written
// through PendingRenameList (wide calls, UTF-16 kept byte for byte), and an
// entry whose names the code page cannot hold is never judged by a lossy
// conversion. The "[rename]" section of wininit.ini is not cleaned up.
#pragma once

#include "app/common/InstallRunState.h"
#include "core/String.h"

// Drops the pending deletions of files in `files` and cancels the pending
// moves onto them. `files` holds folded full paths (PathSet). `log`, when
// given, receives CR LF and one line per entry looked at. A list that cannot
// be read is left alone; a failure to write it back is not reported.
void CleanPendingRenames(const PathSet& files, String* log);
