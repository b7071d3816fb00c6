// Progress reporting: placeholder forms that show nothing until the dialog
// itself is built.
#include "app/ProgressDialog.h"

void OpenProgressDialog(bool) {}
void CloseProgressDialog() {}
void SetProgress(int) {}
void SetProgressMessage(int) {}
void SetProgressText(const char*, ...) {}
void WaitMinimumMessageTime() {}
