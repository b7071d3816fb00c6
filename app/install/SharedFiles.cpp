// Binding of executables (see SharedFiles.h): a placeholder that does
// nothing until the binding is built.
#include "app/install/SharedFiles.h"

void BindExecutable(const String&) {}
