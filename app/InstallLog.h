// The installation's two process-wide texts: logText (what was done) and
// errorText (what the user is told went wrong). Every installation step
// appends to them; the final report shows them and appends both, behind a
// header, to Install.LOG in the uninstall folder.
#pragma once

#include "core/String.h"

struct InstallLog {
    String logText;
    String errorText;
};

// The one instance of the run.
extern InstallLog installLog;

// Appends "<string 31> <path>\r\n<last system error text>\r\n\r\n" to text.
void AppendFileFailure(String& text, const char* path);
