// Starting a program or opening a document through the desktop's shell
// (Explorer's own process), as if the user had double-clicked it: what
// starts gets the signed-in user's token, not this process's, which may be
// elevated. The route: the shell windows' desktop entry, its top-level
// browser, the active shell view's background object (the folder view's
// automation object) and that view's Shell.Application, whose ShellExecute
// starts the file.
#pragma once

#include "core/String.h"

// Starts file (a program, a document or an address) with arguments (may be
// empty) in folder (empty: the shell's choice) through the desktop's shell.
// False when the route could not be taken (no shell windows object, no
// desktop window, no shell view, the call refused); failure then holds the
// step that failed and its HRESULT, for the log. Needs COM initialised on
// the thread.
bool StartThroughDesktopShell(const String& file, const String& arguments, const String& folder, String& failure);

// Splits a command line into the program and its arguments: a first part in
// double quotes is the program without them; otherwise the text up to the
// first white space. The arguments are the rest without the white space in
// front of it.
void SplitCommandLine(const String& commandLine, String& file, String& arguments);
