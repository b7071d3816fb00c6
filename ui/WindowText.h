// The text of a window or control, whatever its length.
#pragma once

#include "core/String.h"
#include "system/Windows.h"

// Empty for a null window or one without text.
String WindowTextOf(HWND window);
