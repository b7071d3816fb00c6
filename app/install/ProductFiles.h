// The product's files on disk: the settings' deletion rules, carried out
// before anything is installed, and the installation of every file of the
// archive in archive order - its destination with folder variables, the
// overwrite mode, the version and date rules against an existing file, the
// write itself and, for a file in use, its replacement at the next restart.
// On the way the file step fills the lists of the run state
// (InstallRunState.h) and records what the uninstaller must remove.
//
// A file is never written in place: its bytes go to a new file in the
// target's own folder, which is checked and then moved over the target in
// one step, so a failure at any point leaves the old file as it was.
#pragma once

#include "core/ByteSource.h"
#include "core/String.h"
#include "core/TextFormat.h"
#include "system/Windows.h"

struct RunContext;

// Deletes the files that the settings' deletion rules name, each under its
// condition (always, a date or a size compared with the rule's value),
// scheduling a deletion for the next restart where the rule asks for it.
void DeleteBeforeInstall(RunContext& run);

// Reads the whole archive (the run state's archive, described by its
// payload header) and installs every file. A damaged archive ends the
// process through ReportCorruptInstaller; every other failure is a line of
// the log texts and the next file follows.
void InstallFiles(RunContext& run);

// Writes size bytes of data to path; on success gives the file the time
// (when it has a date and a time of day) and, unless attributes is
// 0xFFFFFFFF, the attribute bits of 0x1127 (read-only, hidden, system,
// archive, temporary, offline) from attributes. Up to three attempts; with
// OverwriteReadOnly the target's read-only, hidden and system attributes are
// cleared after a failed first attempt. A target that is not there is made
// in its place (recorded in the journal first; deleted again when its write
// or its check fails); one that is there gets the new file beside it, moved
// over it. With VerifyWrittenFiles the bytes are read back before the file
// counts as written.
//
// When every attempt failed because another program holds the target, and
// the target existed before (existed) or the settings ask for
// ReplaceLockedFilesAtRestart, the new file is left beside the target and
// registered to replace it at the next restart (replacedAtRestart, the run's
// RestartNeeded flag, a note in logText). Every other failure - a disk that
// is full, access denied, a drive that is not there - is explained in
// failureText. Returns true only when the file was written now. The new
// file is created with `security` (null: the rights of its folder).
bool WriteProductFile(RunContext& run, const String& path, const void* data, int32 size, const DateTime& time,
                      String& failureText, uint32 attributes, bool existed, bool& replacedAtRestart,
                      SECURITY_ATTRIBUTES* security = nullptr);
// The same for content handed out in pieces (a file from the archive).
bool WriteProductFile(RunContext& run, const String& path, ByteSource& content, const DateTime& time,
                      String& failureText, uint32 attributes, bool existed, bool& replacedAtRestart,
                      SECURITY_ATTRIBUTES* security = nullptr);
