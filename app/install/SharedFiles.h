// Shared files, COM registration and binding. For now this module holds the
// one operation the file step calls for each written program: binding an
// executable to the DLLs it imports. It is a placeholder that leaves the
// file as written until the binding itself is built.
#pragma once

#include "core/String.h"

// Binds the executable at path to its imported DLLs, keeping its last-write
// time, and logs the result.
void BindExecutable(const String& path);
