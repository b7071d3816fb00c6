// The record list that the installation steps fill with what the uninstaller
// must remove (files, directories, classes-root keys), kept in the line form
// of Uninstall.DAT: a file path, "~" + a directory, "!" + a key name, each
// ended by CR LF. Directories and keys are listed once per run; paths of
// three characters or fewer (a bare drive) are never recorded.
#pragma once

#include "core/Array.h"
#include "core/String.h"

enum UninstallRecordKind {
    RemoveFileRecord = 0,
    RemoveDirectoryRecord = 1,
    RemoveClassKeyRecord = 2,
};

class UninstallDataFile {
public:
    UninstallDataFile() : listedPaths_(64) {}

    bool RecordForUninstall(const String& path, int kind);
    void ClearRecords();
    const String& RecordLines() const { return recordLines_; }

    // Written by the association and firewall steps, saved with the records.
    String associationText;
    String firewallText;

private:
    String recordLines_;
    KeyedTable<String, bool> listedPaths_;  // upper-cased directory and key paths
};

// The one instance of the run.
extern UninstallDataFile uninstallData;

inline bool RecordForUninstall(const String& path, int kind) { return uninstallData.RecordForUninstall(path, kind); }
