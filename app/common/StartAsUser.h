// What the installation starts once it is done (the /r program, the
// summary's program, open item and page, the log to view) starts as the
// signed-in user: through the desktop's shell (system/DesktopShell.h), so
// that an elevated installer hands on none of its rights. Only when that
// route fails is the file started by this process, and the notes of the
// run's log (Install.LOG and the /log file, when they were written) say so.
// Each start is reported to the debug output ("Started as the user: ..." or
// "Started by the installer: ..." with the reason).
#pragma once

#include "core/String.h"

struct RunContext;

// A command line: the program (quoted, or up to the first blank) and its
// arguments. The fallback starts the whole command line.
bool StartCommandAsUser(const RunContext& run, const String& commandLine);

// A document, folder or address, opened with its default verb. The
// fallback opens it with the shell from this process.
bool OpenAsUser(const RunContext& run, const String& item);
