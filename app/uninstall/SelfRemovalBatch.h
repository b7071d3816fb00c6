// The text side of the uninstaller's self-removal: which program may remove
// itself, the batch that does it once the program has ended, and the command
// line that starts that batch. The batch runs elevated, so every path in it
// is quoted with its "%" doubled, and a path that cannot be written safely
// refuses the whole batch (no self-removal then, the product stays removed).
//
// Text rules only: they need no Windows API, so they build and are tested
// on every platform.
#pragma once

#include "core/Array.h"
#include "core/String.h"

// How often the batch tries to delete the uninstaller before it gives up:
// with a wait of about a second between two tries, far longer than the
// program needs to end after it started the batch.
const int kSelfRemovalAttempts = 30;

// The paths the batch works with, all full and canonical.
struct SelfRemovalPaths {
    String uninstaller;      // the running uninstaller's file
    String uninstallFolder;  // the folder that holds it
    String installFolder;    // the installation folder: the uninstall folder or a folder above it
    String batchFolder;      // the batch's own new folder, removed last
    String systemFolder;     // where cmd.exe and ping.exe are taken from, and the batch's current folder
    // Folders above the installation folder that the installation made,
    // deepest first: each removed after it when empty.
    Array<String> foldersAbove;
};

// The batch text (CR LF lines): it deletes the uninstaller and removes its
// folder, trying again about a second later while either is still there
// (the program has not ended yet), for at most kSelfRemovalAttempts tries;
// then removes the installation folder. A folder is removed only when
// empty (never what is in them; an uninstall folder that keeps a file of
// the user makes the loop use all its tries). At last it deletes its own
// file and, a moment later from a second interpreter, its own folder. False (text empty) when
// a path is blank, holds a double quote, or (the system folder, which is
// written unquoted where one command line sits inside another) holds a
// character the interpreter treats specially. The file itself is ASCII: a
// path outside ASCII is written as a variable ("%lanthorn_uninstaller%")
// that `variables` ("name=value") hand to the interpreter's environment.
bool SelfRemovalBatchText(const SelfRemovalPaths& paths, String& text, Array<String>& variables);

// The command line that runs the batch: "<system>\cmd.exe" /d /q /c
// ""<batch>"" (the outer pair of quotes is the one cmd.exe strips, so a
// batch path holding "&" or blanks stays one path). Empty when a path holds
// a double quote.
String SelfRemovalCommandLine(const String& systemFolder, const String& batchPath);

// The program of an UninstallString value: its quoted first part, or up to
// the first blank when it does not begin with a quote.
String ProgramOfCommand(const String& command);

// Whether the running program (its canonical full path) is the uninstaller
// the key registered (canonical too), inside the recorded uninstall folder.
// Letter case is ignored, as the file system does.
bool IsRegisteredUninstaller(const String& running, const String& registered, const String& uninstallFolder);
