// Operations on whole files and directories that are not reading or
// writing: directories created with their parents and removed, trees
// deleted, files deleted at once, to the recycle bin or at the next restart,
// a file in use replaced at the next restart, attributes, disk space and
// drive kinds, the program, Windows and canonical paths, short names, file
// version texts, the command interpreter and environment expansion.
//
// Failures are reported as false (or -1, 0xFFFFFFFF, an empty text) with the
// reason in the thread's last error: the system's own value, 87 for a blank
// argument, 2 for a missing source; 170 follows a successful scheduling for
// the next restart.
#pragma once

#include "core/String.h"
#include "system/Windows.h"

enum DeleteFileFlags : uint32 {
    DeleteNow = 0,
    AtRestart = 2,        // schedule the deletion for the next restart
    ToRecycleBin = 0x80,  // delete through the shell into the recycle bin
};

// Bits of GetDriveKind.
enum DriveKindBits : uint32 {
    DrivePresent = 1,
    DriveFixed = 2,
    DriveRemovable = 4,
    DriveCdRom = 8,
    DriveRamDisk = 16,
    DriveNetwork = 32,
};

// Enters the directory for a moment (the process's current directory is
// restored); a directory that may not be entered still exists.
bool DirectoryExists(const String& path);
bool CreateDirectories(const String& path);
// Creates one folder with these rights (null: its parent's); false, with
// the system's last error, when it exists or cannot be made.
bool CreateNewFolder(const String& path, SECURITY_ATTRIBUTES* security);
// The size of a file; -1 for a folder or a missing file.
int64 FileSizeOf(const String& path);
bool CreateParentDirectory(const String& path);
// Removes one empty directory; never a drive root.
bool RemoveFolder(const String& path);
bool RemoveFile(const String& path, uint32 deleteFlags);
// Arranges that source replaces target at the next restart, through the
// system's pending rename list (or "wininit.ini" where only that works).
// The target stays in place until then; source and target must be on one
// volume (make the source with WriteTempFileBeside).
bool ReplaceFileAtRestart(const String& source, const String& target);
// Moves source onto target now, replacing an existing target in one step,
// so that the target is always either the old file or the complete new one.
// Source and target must be on one volume (make the source with
// WriteTempFileBeside). A read-only target is refused (ERROR_ACCESS_DENIED),
// as is a target that another program holds open.
bool MoveFileReplacing(const String& source, const String& target);
// Renames source to target on the same volume; never over a file that is
// there. A file that another program holds open without letting others
// delete it cannot be renamed (ERROR_SHARING_VIOLATION); a running program
// can.
bool RenameFile(const String& source, const String& target);
// Copies a file, with its attributes and last-write time, to a target that
// does not exist yet.
bool CopyFileNew(const String& source, const String& target);
// Writes text to path through a file beside it that then replaces it in one
// step: a failed write leaves the earlier file whole (and no file beside
// it), never an empty or half-written one. The new file has `security`
// (null: the rights its folder passes on) from its first byte.
bool WriteFileReplacing(const String& path, const String& text, SECURITY_ATTRIBUTES* security = nullptr);
// Takes back what ReplaceFileAtRestart(source, target) or a deletion at the
// restart (RemoveFile with AtRestart; `target` empty) registered: its
// entries go from the system's pending rename list and from "wininit.ini".
// False when one could not be written back.
bool CancelRestartOperation(const String& source, const String& target);
// Whether the pending rename list or "wininit.ini" names the file as the
// source of a move at the next restart (a list that cannot be read counts
// as naming it).
bool IsPendingRestartSource(const String& path);
// Writes an .ini file (desktop.ini) as the shell reads it: an ASCII text
// as it is, any other as UTF-16LE behind a byte-order mark.
bool WriteProfileFile(const String& path, const String& text);
// Adds "left=right" as the first line of the "[rename]" section of the
// Windows directory's "wininit.ini".
bool ScheduleRestartRename(const String& left, const String& right);

uint32 GetAttributes(const String& path);
bool SetAttributes(const String& path, uint32 attributes);
bool ChangeAttributes(const String& path, uint32 values, uint32 mask);
bool IsReadOnly(const String& path);
bool SetReadOnly(const String& path, bool on);
bool ClearAttributes(const String& path, uint32 mask);

bool GetDiskSpace(const String& path, int64* freeBytes, int64* totalBytes);
int64 FreeDiskSpace(const String& path);
int32 ClusterSize(const String& path);
uint32 GetDriveKind(const String& path);
bool IsRemoteDrive(const String& path);
bool IsRemovableDrive(const String& path);
bool IsDrivePresent(const String& path);
bool IsUsbDrive(char letter);

String ProgramPath();
String ProgramDirectory();
String ProgramFileName();
String InProgramDirectory(const String& name);
char ProgramDriveLetter();
String WindowsDirectory();
// The full path with "." and ".." resolved and short names made long (as far
// as the path exists), without a trailing backslash except for a root.
String CanonicalPath(const String& path);

// The "FileVersion" text of a file's version resource; empty when none.
String FileVersionText(const String& path, bool padded);
// The 8.3 form of an existing path; the path itself otherwise.
String ShortPathName(const String& path);
// %comspec%, else cmd.exe of the system folder; quoted when it has blanks.
String CommandInterpreter();
bool ExpandEnvironment(String& text);
