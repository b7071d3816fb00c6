// Fonts: registration of font files in the system's fonts key, adding and
// removing font resources, the font-change broadcast, and the question
// whether a face is installed (answered once per face and then cached).
#pragma once

#include "core/String.h"

// The fonts key below HKEY_LOCAL_MACHINE (NT family or Windows 95 family).
String FontsKeyPath();
bool RegisterFontValue(const char* valueName, const char* fileName);
// True when the value was deleted or did not exist.
bool UnregisterFontValue(const char* valueName);
bool AddFont(const char* file);
bool RemoveFont(const char* file);
void BroadcastFontChange();

// Compares at most 31 characters of the face name, in any letter case.
bool IsFontInstalled(const char* faceName);
// The first face of a comma-separated list that is installed, else "Arial".
String FirstInstalledFont(const char* list);
