// The PATH step: with AddToAutoexecPath the installation folder joins the
// program search path. Two places are edited: the machine's Path
// environment value (what Windows NT and its successors read) and, for the
// systems that still read it, the PATH line of the boot drive's
// autoexec.bat. Both halves live here: the installation adds, the uninstall
// run takes out again exactly what the installation recorded.
//
// The Path value keeps its type (REG_EXPAND_SZ stays expandable), its
// entries are compared whole and without regard to letter case (an entry
// naming the folder through a variable or by its short name counts too),
// and the folder is never added twice. It is read and written with the
// wide calls, so the entries of other programs stay byte for byte. A change
// is announced to the running programs with WM_SETTINGCHANGE "Environment"
// (with a time-out, so that a hung window cannot stop the run). A folder
// whose name holds a semicolon or a double quote is not added: it would
// read as other entries.
//
// autoexec.bat is matched by whole lines only. On NT-family systems, which
// never read it, an existing file is still kept up to date but a missing
// one is not created.
//
// What was written is recorded in the product's uninstall key: the
// autoexec.bat file, the exact text appended to it and the exact Path
// entry. The undo works from that record alone - the short name in the
// PATH line no longer resolves once the folder is gone - and removes a text
// only where it is still found whole. A folder or line that was already
// there before the installation is not recorded, so it is never removed;
// on a reinstallation the previous installation's record is carried over
// when it names the same text.
#pragma once

#include "app/common/InstallRunState.h"
#include "core/String.h"
#include "system/Windows.h"

class RegistryKey;
struct RunContext;

// The install half: with AddToAutoexecPath, adds the installation folder to
// the machine's Path value and to autoexec.bat, announces the change and
// keeps the record (SearchPathRecord, InstallRunState.h) in the run state;
// RegisterUninstaller writes it into the uninstall key. A place that cannot
// be changed becomes a line of errorText that asks the user to add the
// folder by hand. Without the flag, a previous installation's record is
// carried over, so that what it added is still removed with the product.
void AddToSearchPath(RunContext& run);

// The undo half, for the uninstall run: reads the record from the product's
// uninstall key (`uninstallKey` open at that key), removes the recorded
// Path entry and autoexec.bat text, announces the change, and deletes the
// record's values. An empty text on success, otherwise the message for the
// user (the record's values then stay, so a repeated run tries again).
// Without a record it does nothing, so it may be called whatever the flags.
String RemoveFromSearchPath(RegistryKey& uninstallKey);
// The same for a record at hand (an upgrade's takeover of what its previous
// installation added and it does not); the record's values are the
// caller's.
String RemoveSearchPathRecord(const SearchPathRecord& record);

// The record as values of the uninstall key ("PathAutoexecFile",
// "PathAutoexecText", "PathEntry"); empty parts delete their value.
void WriteSearchPathRecord(RegistryKey& uninstallKey, const SearchPathRecord& record);
SearchPathRecord ReadSearchPathRecord(RegistryKey& uninstallKey);
void DeleteSearchPathRecord(RegistryKey& uninstallKey);

// The steps below work on a given file and environment key (the machine's
// in the halves above, scratch ones in the tests).

// The machine's environment key below HKEY_LOCAL_MACHINE.
extern const char MachineEnvironmentKey[];
// The boot drive's autoexec.bat.
String AutoexecPath();

// Appends `line` to the file as a whole line unless the file has it already;
// creates a missing file only with `createMissing`. `appended` receives
// exactly what was written (empty when nothing was). False when the file
// could not be opened (last error set) or written.
bool AppendAutoexecLine(const String& file, const String& line, bool createMissing, String& appended);
// Takes out what AppendAutoexecLine appended, where it is still found as a
// whole line; the rest of the file stays byte for byte. True also when the
// file or the line is gone already; false when the file could not be
// opened or written.
bool RemoveAutoexecLine(const String& file, const String& appended);

// Adds `folder` (without trailing backslash) as the last entry of the Path
// value of root\keyPath unless an entry names that folder already. `added`
// receives the entry written (empty when nothing was). A missing value is
// created as REG_EXPAND_SZ; a value of another type than REG_SZ or
// REG_EXPAND_SZ is left alone (false). False when the value could not be
// read or written.
bool AddPathValueEntry(HKEY root, const char* keyPath, const String& folder, String& added);
// Removes the first entry equal to `entry` (whole, letter case ignored) and
// one separator next to it; the value keeps its type and every other byte.
// True also when the entry is not there.
bool RemovePathValueEntry(HKEY root, const char* keyPath, const String& entry);

// WM_SETTINGCHANGE "Environment" to every top-level window, each given at
// most a few seconds.
void AnnounceEnvironmentChange();
