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

String ClassNameOf(HWND window) {
    // Class names are at most 256 characters.
    wchar_t name[257];
    int n = window ? GetClassNameW(window, name, 257) : 0;
    return Utf8FromWide(name, n > 0 ? n : 0);
}

bool SetWindowTextOf(HWND window, const char* text) { return window && SetWindowTextW(window, WideText(text)); }

bool SetItemText(HWND dialog, int id, const char* text) { return SetWindowTextOf(GetDlgItem(dialog, id), text); }

int MessageBoxText(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxW(owner, WideText(text), WideText(caption).OrNull(), type);
}

namespace {

// A resource name as the wide calls take it: a number stays a number.
struct ResourceName {
    explicit ResourceName(const char* name) : text(IS_INTRESOURCE(name) ? "" : name), name(name) {}
    const wchar_t* Get() const {
        return IS_INTRESOURCE(name) ? reinterpret_cast<const wchar_t*>(name) : text.Get();
    }
    WideText text;
    const char* name;
};

}  // namespace

INT_PTR RunDialog(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM parameter) {
    return DialogBoxParamW(instance, ResourceName(name).Get(), owner, proc, parameter);
}

HWND CreateModelessDialog(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM parameter) {
    return CreateDialogParamW(instance, ResourceName(name).Get(), owner, proc, parameter);
}

LRESULT SendItemText(HWND dialog, int id, UINT message, WPARAM wParam, const char* text) {
    return SendDlgItemMessageW(dialog, id, message, wParam, reinterpret_cast<LPARAM>(WideText(text).Get()));
}

int StaticMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    static wchar_t wideText[4096];
    static wchar_t wideCaption[512];
    WideIntoBuffer(text, wideText, 4096);
    WideIntoBuffer(caption, wideCaption, 512);
    return MessageBoxW(owner, wideText, caption ? wideCaption : nullptr, type);
}

String SecretItemText(HWND dialog, int id, int limit) {
    String units;
    if (limit < 0 || !units.TrySetLength(2 * (limit + 2))) return String();
    wchar_t* characters = reinterpret_cast<wchar_t*>(units.Data());
    int n = GetDlgItemTextW(dialog, id, characters, limit + 2);
    String text = Utf8FromWide(characters, n > 0 ? n : 0);
    SecureZeroMemory(units.Data(), static_cast<SIZE_T>(units.Length()));
    return text;
}
