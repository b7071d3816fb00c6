// Shared files, COM servers, type libraries and binding: both halves.
//
// The installation counts each file of the shared-file list (shared-folder,
// system-folder, COM-server and type-library files) in the system's
// SharedDLLs list, and keeps that list of its own as the uninstall key's
// SharedFiles text; it registers its COM servers and type libraries, and
// binds the executables it writes to the DLLs they import. The uninstaller
// takes the counts back from that text and, for a file no product counts
// any more, unregisters it and deletes it.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "format/SharedFilesText.h"

struct RunContext;

// Raises the SharedDLLs count of every entry of the run's shared-file list
// and builds the run's SharedFiles text from the list. A reinstallation
// raises only the counts of entries its previous run did not list; the
// previous run's entries it no longer lists go to sharedFilesDropped, for
// the commit to take back. When the SharedDLLs key cannot be opened, an
// errorText line; nothing is counted and the text stays as it was. With
// nothing to raise, the key is not opened at all.
void CountSharedFiles(RunContext& run);

// Calls DllRegisterServer of each COM server of the run and registers each
// type library; every file gets its line in logText. A failure is logged
// only: the installation goes on.
void RegisterComServers(RunContext& run);

// Binds the executable at path to its imported DLLs, keeping its last-write
// time, and logs the result in logText.
void BindExecutable(String& logText, const String& path);

// The uninstaller's half, for the entries of a SharedFiles text read back
// from the uninstall key (each already accepted by the uninstaller's
// rules): each count is lowered, and a file whose count reaches zero is
// unregistered (COM server, type library) and deleted, unless its entry
// keeps it or, with `askFirst`, the user says No. False (and an errorText
// line) when the SharedDLLs key cannot be opened: nothing was done, and the
// uninstall key's value is to stay. keyMadeByProduct: the installation made
// the key, which goes again when nothing is left in it.
bool ReleaseSharedFileCounts(const Array<SharedFileEntry>& entries, bool askFirst, bool keyMadeByProduct,
                             String& errorText);
