// Shortcuts: the product's links on the desktop (directly, or inside a
// desktop folder of its own with an icon), in the Start-menu folder, in the
// start-up folder and in further folders; the uninstaller's links; the log's
// link; and the link in the root of a USB drive the product is installed to.
// Every link made is recorded for removal unless its record is permanent.
//
// The undo half is for the uninstaller: the links the records name go with
// the records (app/journal/Removal.h), the Start-menu folder here when
// nothing is left in it. The Start-menu
// folder is always a folder below the Programs folder; a text that would
// lead anywhere else (an absolute path, a drive, a "." or ".." component) is
// refused, both when links are made and when the folder is removed.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "system/Windows.h"

struct RunContext;

// Makes the run's shortcuts: the settings' records, then those of the
// product's files, the uninstaller's desktop link and the log's Start-menu
// link, then the uninstaller's Start-menu and uninstall-folder links and the
// root link. A link that cannot be made becomes a line of errorText; the
// others are still made.
void CreateShortcuts(RunContext& run);

// The root link's part of CreateShortcuts, when the settings name a root
// target: routine(step) makes it on a guarded thread (GuardedThread.h); a
// crash there ends that thread only and appends "Crash while installing
// root shortcut.\r\n" to errorText. (Open for the tests, which give a
// routine that crashes.)
void CreateRootShortcut(RunContext& run, LPTHREAD_START_ROUTINE routine, void* step);

// The Programs folder of the Start menu (all users' or the user's) joined
// with `relative`; the Programs folder itself for an empty text. Empty when
// `relative` does not name a folder below it.
String StartMenuFolderPath(const String& relative, bool allUsers);

// Removes the Start-menu folder `relative` (below the Programs folder of
// the given mode) when it is empty, and then each parent that is left empty,
// up to but never including the Programs folder. A refused text leaves
// everything in place and becomes a line of errorText. True when the folder
// is gone (or the text is empty).
bool RemoveStartMenuFolder(const String& relative, bool allUsers, String& errorText);
