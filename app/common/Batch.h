// Batches: the command-interpreter texts that the settings (and the /b1,
// /b2, /b3 options) carry for fixed points of the installation and the
// uninstallation. Each runs as "SETUPBAT.BAT" in the folder it is given,
// behind a block of SET lines naming the installation's folders, while the
// installer waits; a captured batch runs hidden and its output goes into
// the log.
#pragma once

#include "core/Array.h"
#include "core/String.h"

struct InstallLog;

// Runs a batch text in folder. capture is the batch's capture/hide flag: the
// batch runs hidden without its PAUSE lines, and with a title its output is
// written to the log's logText under "Running <title>...". In automatic mode
// the PAUSE lines go too. Returns true when the command interpreter was
// started (whatever the batch did), and at once for a blank text; a batch
// that could not be run says why in the log's errorText.
bool RunBatch(InstallLog& log, bool automatic, const String& folder, bool capture, const String& text,
              const char* title);

// The text of the batch file run in folder: "@echo off", the SET block,
// the batch text (without PAUSE lines when removePause), every line ended by
// CR LF. A value outside ASCII has no SET line: it is one of `variables`
// ("Name=value"), which the interpreter gets in its environment, and a
// batch text outside ASCII is preceded by "chcp 65001".
String BatchFileText(const String& folder, const String& text, bool removePause, Array<String>& variables);
