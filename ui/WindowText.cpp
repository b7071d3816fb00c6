// Reading a window's text (see WindowText.h).
#include "ui/WindowText.h"

// Sizes a String for the window's text plus its null, then trims it to the length actually copied;
// a null window gives an empty String.
String WindowTextOf(HWND window) {
    int length = window ? GetWindowTextLengthA(window) : 0;
    if (length <= 0) return String();
    String text;
    text.SetLength(length + 1);
    text.SetLength(GetWindowTextA(window, text.Data(), length + 1));
    return text;
}
