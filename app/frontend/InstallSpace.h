// The space an installation needs on the drive of its folder and what that
// drive has free: one definition for the directory page's two lines, its
// question when space is short, and the check before anything is written.
// The page asks a drive on a worker thread (DriveQuery), since a network
// or removable drive can block, or ask for a disk.
#pragma once

#include "core/Array.h"
#include "core/Platform.h"
#include "core/String.h"
#include "system/Windows.h"

struct RunContext;

// What the system says about the drive of a folder. A folder without a
// drive letter (a UNC path, a relative one) has no facts: no drive, no
// cluster size, no free space.
struct DriveFacts {
    bool present = false;    // the system knows the drive
    bool removable = false;  // removable media or CD-ROM
    int32 clusterSize = -1;  // -1: not known (files are then not rounded)
    bool freeKnown = false;
    int64 freeBytes = 0;
};

// Asks the system about the drive of `folder`. May block on a network or
// removable drive: the directory page asks through DriveQuery instead.
DriveFacts AskDrive(const String& folder);

struct SpaceNeed {
    // What the installation takes on the drive: every file rounded up to
    // whole clusters, and the uninstaller where one is written.
    int64 installed = 0;
    // What must be free before the first file is written: `installed`, less
    // what a reinstallation frees by writing over the files of the previous
    // one (never below 0).
    int64 required = 0;
};

SpaceNeed NeededSpace(const RunContext& run, const String& folder, const DriveFacts& drive,
                      const ValueArray<int32>& fileSizes);

// Whether the run writes an uninstaller into a folder on that drive: the
// settings ask for one, unless they forbid it on removable media.
bool WritesUninstaller(const RunContext& run, const DriveFacts& drive);

// A size as the user's settings write it ("12.3 MB", "45,6 GB").
String UserSizeText(int64 bytes);

// One drive asked on a worker thread. Made by Start, which holds one
// reference for the caller and one for the worker; each side calls Release
// once, and the last one frees it, so a page may let go of a query whose
// worker is still waiting for a network drive.
class DriveQuery {
public:
    // The drive root of `folder` (empty: nothing to ask, the query is done
    // at once without facts).
    static DriveQuery* Start(const String& folder);
    const String& Root() const { return root_; }
    // The facts, once Done.
    bool Done() const;
    const DriveFacts& Facts() const { return facts_; }
    void Release();

    // The drive root a query for `folder` asks ("C:\"), empty for none.
    static String RootOf(const String& folder);

private:
    DriveQuery() {}
    static DWORD WINAPI Work(void* query);

    String root_;
    DriveFacts facts_;
    volatile LONG done_ = 0;
    volatile LONG references_ = 2;
};
