// The one include of the Windows API headers. The build fixes the API level
// (_WIN32_WINNT), WIN32_LEAN_AND_MEAN and NOMINMAX for every file; newer
// entry points are looked up at run time through SystemLibrary.h.
#pragma once

#include <windows.h>

// The program calls the ANSI entry points by their full names (DeleteFileA,
// ...). The generic-text macros of the same names would rename the system
// library's own operations (DeleteFile, RemoveDirectory, SetCurrentDirectory),
// so they are taken away.
#undef DeleteFile
#undef RemoveDirectory
#undef SetCurrentDirectory
