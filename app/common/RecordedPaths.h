// The rules for the paths an installation records and its uninstaller reads
// back: the uninstall key's InstallLocation and UninstallSubdir, and the
// record lines of Uninstall.DAT. The uninstaller runs elevated and deletes
// by these paths, so it refuses anything that could make it delete what the
// product never made (a drive, a path that climbs out of where it points, a
// wildcard); the installation applies the same rules before it registers a
// folder, so that it never leaves a key its own uninstaller refuses.
//
// These are text rules only; they take paths in the full, canonical form
// the caller made of them, and need no Windows API, so they build and are
// tested on every platform.
#pragma once

#include "core/String.h"

// A path that names a whole volume: "C:", "C:\", "\\server", "\\server\share"
// (with or without a trailing backslash), or anything of three characters or
// fewer.
bool IsVolumeRoot(const String& path);

// A file or folder record: an absolute path ("X:\..." or "\\server\share\..."),
// longer than three characters, without a "." or ".." component (a component
// of dots and blanks alone counts as one, since the system drops them at the
// end of a name), without wildcards, forward slashes or a stream name.
bool IsAcceptableRecordPath(const String& path);

// The uninstall sub-folder: empty, or a relative path that stays below the
// installation folder (no drive, no leading backslash, no dot component).
bool IsAcceptableSubfolder(const String& text);

// The installation folder and the uninstall sub-folder as an uninstall key
// holds them (InstallLocation, UninstallSubdir): the one rule by which the
// uninstaller accepts a key and the installation accepts a folder. The
// location is not blank and is an acceptable record path; the sub-folder
// (blanks at its ends ignored) is acceptable.
bool IsAcceptableInstallLocation(const String& location, const String& subfolder);

// Characters no recorded name holds: control characters, wildcards, forward
// slashes (another separator the system accepts) and the characters of the
// command line.
bool HasRefusedCharacter(const String& text);
// A component the system would take for "." or "..": dots and blanks only,
// with at least one dot.
bool IsDotComponent(const char* begin, const char* end);
