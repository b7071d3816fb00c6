// The record list that the installation steps fill with what the uninstaller
// must remove (files, directories, classes-root keys), kept in the line form
// of Uninstall.DAT: a file path, "~" + a directory, "!" + a key name, each
// ended by CR LF. Directories and keys are listed once per run; paths of
// three characters or fewer (a bare drive) are never recorded. Save writes
// the list with the uninstaller's texts and sections to Uninstall.DAT in the
// run's uninstall folder; Load reads such a file back (UninstallDataText.h
// has the layout).
#pragma once

#include "app/common/InstallRunState.h"
#include "core/Array.h"
#include "core/String.h"
#include "format/InstallerSettings.h"
#include "system/FileErrorCode.h"
#include "system/Windows.h"

struct RunContext;

// The rights the files the elevated uninstaller trusts (its program,
// Uninstall.DAT, Install.LOG) are created with, on every write and rewrite:
// rights of their own from the first byte (Administrators and SYSTEM full
// control, Users read), whatever the folder would hand down. Users may
// write to the folder when GrantDirectoryRights opens it, and files made
// in a new folder at the root of a drive inherit the drive's "modify" for
// authenticated users. Set afterwards, rights would leave a moment in which
// a user opens a handle that outlives them.
SECURITY_ATTRIBUTES* UninstallFileSecurity(const InstallerSettings& settings);

enum UninstallRecordKind {
    RemoveFileRecord = 0,
    RemoveDirectoryRecord = 1,
    RemoveClassKeyRecord = 2,
};

class UninstallDataFile {
public:
    bool RecordForUninstall(const String& path, int kind);
    void ClearRecords();
    // The record list made again from lines of its form (the takeover's:
    // the run's own records and what was left of a previous run's).
    void SetRecordLines(const String& lines);
    const String& RecordLines() const { return recordLines_; }

    // Writes Uninstall.DAT into the run's uninstall folder, replacing the
    // file, with the auto-close entries the run keeps for the uninstaller;
    // false when it could not be written (last error set).
    bool Save(const RunContext& run) const;
    // Reads an Uninstall.DAT: its record and firewall lines and associations
    // go to the lists, its auto-close entries join the settings' list and
    // its texts replace those of the current language in the settings'
    // string table. Success, or the file error of reading it. Its texts are
    // UTF-8, or the ANSI code page unless `utf8` (UninstallFileText.h).
    FileErrorCode Load(const String& path, Array<String>& fileLines, Array<String>& firewallLines,
                       Array<FileAssociation>& associations, bool utf8 = true);

    // Written by the association and firewall steps, saved with the records.
    String associationText;
    String firewallText;

private:
    String recordLines_;
    PathSet listedPaths_;  // directory and key paths already recorded
};

