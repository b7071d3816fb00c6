// Reading a window's text (see WindowText.h).
#include "ui/WindowText.h"

#include "system/WideText.h"

String WindowTextOf(HWND window) {
    int length = window ? GetWindowTextLengthW(window) : 0;
    if (length <= 0) return String();
    // The length may be larger than the text; never smaller.
    String buffer;
    buffer.SetLength(2 * (length + 1));
    wchar_t* characters = reinterpret_cast<wchar_t*>(buffer.Data());
    int n = GetWindowTextW(window, characters, length + 1);
    return Utf8FromWide(characters, n > 0 ? n : 0);
}

bool SetWindowTextOf(HWND window, const char* text) { return window && SetWindowTextW(window, WideText(text)); }

bool SetItemText(HWND dialog, int id, const char* text) { return SetWindowTextOf(GetDlgItem(dialog, id), text); }

int MessageBoxText(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxW(owner, WideText(text), WideText(caption).OrNull(), type);
}
