// What the installation steps hand on to each other during one run. The
// inputs come first: the payload header and the joined archive that the file
// step reads, and the uninstaller image that uninstall registration writes.
// Then the lists the file step fills for the steps after it: the shared
// files, COM servers and type libraries (shared-file counting and COM
// registration), the shortcut records made from files (shortcuts), the set
// of written files (pending-restart clean-up), the product fonts (uninstall
// key), and the folders this run created (the only ones recorded for
// removal). The run context (RunContext.h) holds it.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "format/InstallerSettings.h"
#include "format/PayloadContainer.h"
#include "format/PayloadFormat.h"

// A set of paths that ignores ASCII letter case: the keys are kept in lower
// case, so Contains also answers for a key already folded by the caller.
class PathSet {
public:
    PathSet() : table_(256) {}

    // True when the path was not in the set yet.
    bool Add(const String& path);
    bool Contains(const String& path) const;
    int32 Count() const { return table_.Count(); }
    void Clear() { table_.Clear(); }

    // The folded form a key is stored in.
    static String Fold(const String& path);

    typedef KeyedTable<String, bool>::Bucket Entry;
    // The entries in the order they were added (Entry::key is the folded path).
    const Entry* First() const { return table_.First(); }
    const Entry* Next(const Entry* entry) const { return table_.Next(entry); }

private:
    KeyedTable<String, bool> table_;
};

// What the PATH step added to the program search path, for the uninstall
// key: the autoexec.bat it appended to, exactly the text appended (maybe
// CR LF first), and the entry added to the machine's Path value. Empty texts
// where nothing was added.
struct SearchPathRecord {
    String autoexecFile;
    String autoexecText;
    String pathEntry;
};

struct InstallRunState {
    // Inputs, set before the steps run: the header read at start-up (its
    // file count and size table describe the archive), LoadArchive's result
    // (the cursor at the archive's first byte) and the executable without its
    // payload.
    PayloadHeader payloadHeader;
    LoadedArchive archive;
    String uninstallerImage;

    // Filled by InstallFiles, in archive order.
    // Destination paths with their marker: a blank (kind 6 or a permanent
    // file: never removed), "^" (COM server), the byte 0xA9 (type library)
    // or none (kind 1).
    List<String> sharedFiles;
    List<String> comServers;
    List<String> typeLibraries;
    // Shortcuts to files of kinds 0 and 5. The shortcut step's list is the
    // settings' own records followed by these.
    Array<ShortcutRecord> fileShortcuts;
    // Every destination written, folded to lower case.
    PathSet installedFiles;
    // The folders whose stale files beside targets (a killed run's) the file
    // step has removed.
    PathSet staleTempChecked;
    // The folders of product files that the file step has made or found.
    PathSet readyFolders;
    // Pairs of quoted font name and file name, each pair followed by a blank.
    String productFonts;
    bool fontInstalled = false;

    // The SharedFiles text of the uninstall key. The shared-file count
    // builds it; until then (and when counting is skipped) it is what the
    // previous installation stored, or empty for a new installation.
    String sharedFilesText;
    // The shared-file count made the SharedDLLs key (the machine lacked it).
    bool sharedDllsKeyMade = false;
    // A reinstallation's SharedFiles entries of the previous run that this
    // run no longer lists (in SharedFiles form): their counts are taken
    // back at the commit.
    String sharedFilesDropped;
    // The uninstaller file was written (WriteUninstallerFile), and it is a
    // new file (none was there before): a run that ends as damaged takes it
    // away again.
    bool uninstallerWritten = false;
    bool uninstallerCreated = false;

    // Set by the PATH step, written into the uninstall key.
    SearchPathRecord searchPathRecord;

    // A failure that undoes the run: a product file that could not be
    // placed, the uninstaller or the uninstall records that could not be
    // written. The sequence rolls the run back at its next look.
    bool mustRollBack = false;
    // The batches that ran before installing ("Pre-Installation Batch,
    // ..."): a rollback does not undo them, and its log says so.
    String batchesRun;

    // Folders made by this run (through CreateFoldersForRun), and on a
    // reinstallation the folders the previous run recorded for removal: a
    // folder is recorded for removal only when it is in one of the two, never
    // because it merely exists.
    PathSet createdFolders;
    PathSet previousFolders;
    // The folders made by this run in the order they were made (parents
    // before their children).
    Array<String> createdFolderOrder;
};

// Creates the folder with all missing parents and adds every folder it made
// to the run's createdFolders. False when the folder does not exist
// afterwards.
bool CreateFoldersForRun(InstallRunState& run, const String& path);

// Removes the folders this run made that are empty now, children before
// their parents; folders that were there before the run are never touched.
// For a run that ends before installing anything.
void RemoveEmptyFoldersOfRun(const InstallRunState& run);
