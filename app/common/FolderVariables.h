// The %Name% folder variables of paths and commands in the settings
// ("%InstallDir%\bin", "%SystemDir%\regsvr32.exe", ...). Expand replaces
// each of the 33 variables by its value on this machine, computed afresh at
// every call, then passes the text through the system's environment
// expansion.
#pragma once

#include "core/String.h"

namespace FolderVariables {

// The four values that are not system folders. The front end points them at
// its live variables: during installation the chosen installation
// directory, the uninstall folder, the settings' shared folder and product
// version; during uninstallation the values from the uninstall key. A null
// pointer reads as empty.
void SetSources(const String* installDirectory, const String* uninstallDirectory, const String* sharedFolder,
                const String* productVersion);

// Rewrites text in place; false when the final environment expansion
// failed (the text then holds the variable replacement alone).
bool Expand(String& text);
// The same on a copy, for a text that is read where it is kept.
String Expanded(const String& text);

// The value of one variable ("%WinDir%", any letter case); empty for a name
// that is not a folder variable. Batches hand these values on as SET lines.
String ValueOf(const char* name);

// The variable names in replacement order.
int Count();
const char* NameAt(int index);

}  // namespace FolderVariables
