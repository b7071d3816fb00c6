// The one include of the Windows API headers. The build fixes the API level
// (_WIN32_WINNT), WIN32_LEAN_AND_MEAN and NOMINMAX for every file; newer
// entry points are looked up at run time through SystemLibrary.h. The
// program calls the ANSI entry points by their full names (DeleteFileA, ...);
// the library's own operations are named apart from the generic-text macros
// (RemoveFile, RemoveFolder, ChangeCurrentFolder), so the macros stay.
#pragma once

#include <windows.h>
