// The shell's folder browser, for the pages that let the user pick a
// folder.
#pragma once

#include "core/Platform.h"
#include "core/String.h"
#include "system/Windows.h"

// BrowseForFolder's options: the low 16 bits choose the folder the browser
// is rooted at; the bits above change what it offers.
namespace BrowseOption {
const uint32 NoRoot = 0;
const uint32 ComputerRoot = 1;          // My Computer
const uint32 UserProgramsRoot = 2;      // the user's Start-menu Programs folder
const uint32 AllUsersProgramsRoot = 3;  // the all-users Programs folder
const uint32 RootMask = 0xFFFF;
const uint32 NoSharedFolders = 0x20000;
const uint32 EditBox = 0x40000;
// The path is relative to the root both ways: the starting path is taken
// below the root, and the chosen folder comes back without the root's path.
const uint32 RelativeToRoot = 0x80000;
}  // namespace BrowseOption

// Shows the browser with `title` above the tree, starting at `path`. A
// chosen folder replaces `path`. False when the user cancels, when the
// choice is no file-system folder, and in relative mode when it is the root
// itself or not below it.
bool BrowseForFolder(HWND owner, String& path, const char* title, uint32 options);

// The part of `path` below `root`, for the relative mode: false when the
// path is the root itself or lies outside it. Letter case is ignored, and
// the root must end at a backslash of the path ("C:\Programs2" is not below
// "C:\Programs").
bool PathBelow(const String& root, const String& path, String& relative);
