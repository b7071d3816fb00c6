// Shell links (.lnk files) made through the shell's link object
// (IShellLinkW saved through IPersistFile). The caller has initialised COM
// on the thread.
#pragma once

#include "core/String.h"

// Saves a link at `linkPath` (".LNK" is appended unless the path ends with
// ".lnk", in any letter case; the path is returned with it), creating its folder first. An empty
// `iconFile` takes the icon of the target.
bool CreateShellLink(String& linkPath, const char* target, const char* arguments, const char* workingDir,
                     const char* iconFile);
// DesktopAllDir or DesktopDir joined with `name`.
bool CreateDesktopLink(const char* name, const char* target, const char* arguments, const char* workingDir,
                       const char* iconFile, bool allUsers, String& linkPath);
// SMProgramsAllDir or SMProgramsDir joined with `name` (which may hold
// sub-folders). On Windows 95 and 98 an all-users link gets a copy in the
// user's own programs folder, returned in `secondLinkPath`.
bool CreateProgramsLink(const char* name, const char* target, const char* arguments, const char* workingDir,
                        const char* iconFile, bool allUsers, String& linkPath, String& secondLinkPath);

// The working folder as it is given to a link: blanks, CR, LF and tab cut at
// both ends, every trailing backslash removed, a bare drive given its
// backslash back.
String LinkWorkingDirectory(const char* workingDir);
