// The installation log texts and the failure line shared by the steps that
// write files.
#include "app/InstallLog.h"

#include "app/InstallerSettings.h"
#include "system/DiskFile.h"

InstallLog installLog;

void AppendFileFailure(String& text, const char* path) {
    text.AppendFormat("%s %s\r\n%s\r\n\r\n", LookUpString(31).CStr(), path ? path : "", LastSystemErrorText().CStr());
}
