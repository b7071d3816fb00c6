// Starting through the desktop's shell (see DesktopShell.h).
#include "system/DesktopShell.h"

#include "system/WideText.h"
#include "system/Windows.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>

namespace {

// The interfaces' identities, here so that no GUID library is linked in.
const GUID kShellWindowsClass = {0x9ba05972, 0xf6a8, 0x11cf, {0xa4, 0x42, 0x00, 0xa0, 0xc9, 0x0a, 0x8f, 0x39}};
const GUID kShellWindows = {0x85cb6900, 0x4d95, 0x11cf, {0x96, 0x0c, 0x00, 0x80, 0xc7, 0xf4, 0xee, 0x85}};
const GUID kServiceProvider = {0x6d5140c1, 0x7436, 0x11ce, {0x80, 0x34, 0x00, 0xaa, 0x00, 0x60, 0x09, 0xfa}};
const GUID kTopLevelBrowser = {0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};
const GUID kShellBrowser = {0x000214e2, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kDispatch = {0x00020400, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kShellFolderViewDual = {0xe7a1af80, 0x4d96, 0x11cf, {0x96, 0x0c, 0x00, 0x80, 0xc7, 0xf4, 0xee, 0x85}};
const GUID kShellDispatch2 = {0xa4c6892c, 0x3ba9, 0x11d2, {0x9d, 0xea, 0x00, 0xc0, 0x4f, 0xb1, 0x61, 0x62}};

// One interface pointer, released at the end of its scope.
template <typename T>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer() {
        if (p_) p_->Release();
    }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    void** Out() { return reinterpret_cast<void**>(&p_); }
    T** Address() { return &p_; }

private:
    T* p_ = nullptr;
};

// A text as a BSTR in a VARIANT (VT_EMPTY for an empty text), freed with it.
class TextVariant {
public:
    explicit TextVariant(const String& text) {
        VariantInit(&value_);
        if (text.IsEmpty()) return;
        BSTR bstr = SysAllocString(WideText(text));
        if (!bstr) return;
        value_.vt = VT_BSTR;
        value_.bstrVal = bstr;
    }
    ~TextVariant() { VariantClear(&value_); }
    TextVariant(const TextVariant&) = delete;
    TextVariant& operator=(const TextVariant&) = delete;
    VARIANT& Get() { return value_; }
    BSTR Text() const { return value_.vt == VT_BSTR ? value_.bstrVal : nullptr; }

private:
    VARIANT value_;
};

bool Failed(HRESULT result, const char* step, String& failure) {
    if (SUCCEEDED(result)) return false;
    failure.AssignFormat("%s (0x%08X)", step, static_cast<unsigned>(result));
    return true;
}

}  // namespace

bool StartThroughDesktopShell(const String& file, const String& arguments, const String& folder, String& failure) {
    failure.Clear();
    ComPointer<IShellWindows> windows;
    if (Failed(CoCreateInstance(kShellWindowsClass, nullptr, CLSCTX_LOCAL_SERVER, kShellWindows, windows.Out()),
               "no shell windows", failure)) {
        return false;
    }
    VARIANT location, root;
    VariantInit(&location);
    VariantInit(&root);
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    long window = 0;
    ComPointer<IDispatch> desktop;
    HRESULT result = windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, desktop.Address());
    // S_FALSE: no desktop window was found.
    if (result == S_FALSE || !desktop.Get()) result = E_FAIL;
    if (Failed(result, "no desktop window", failure)) return false;
    ComPointer<IServiceProvider> services;
    if (Failed(desktop->QueryInterface(kServiceProvider, services.Out()), "no service provider", failure)) return false;
    ComPointer<IShellBrowser> browser;
    if (Failed(services->QueryService(kTopLevelBrowser, kShellBrowser, browser.Out()), "no shell browser", failure))
        return false;
    ComPointer<IShellView> view;
    if (Failed(browser->QueryActiveShellView(view.Address()), "no shell view", failure)) return false;
    ComPointer<IDispatch> background;
    if (Failed(view->GetItemObject(SVGIO_BACKGROUND, kDispatch, background.Out()), "no view object", failure))
        return false;
    ComPointer<IShellFolderViewDual> folderView;
    if (Failed(background->QueryInterface(kShellFolderViewDual, folderView.Out()), "no folder view", failure))
        return false;
    ComPointer<IDispatch> application;
    if (Failed(folderView->get_Application(application.Address()), "no shell application", failure)) return false;
    ComPointer<IShellDispatch2> shell;
    if (Failed(application->QueryInterface(kShellDispatch2, shell.Out()), "no shell dispatch", failure)) return false;

    TextVariant fileText(file), argumentText(arguments), folderText(folder), verb{String()};
    if (!fileText.Text()) {
        failure = "no file";
        return false;
    }
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    return !Failed(shell->ShellExecute(fileText.Text(), argumentText.Get(), folderText.Get(), verb.Get(), show),
                   "refused", failure);
}

void SplitCommandLine(const String& commandLine, String& file, String& arguments) {
    String text(commandLine);
    text.Trim();
    int32 end;
    if (text.StartsWithChar('"')) {
        end = text.FindChar('"', 1);
        if (end < 0) end = text.Length();
        text.Mid(file, 1, end - 1);
        ++end;
    } else {
        end = 0;
        while (end < text.Length() && !strchr(" \t\r\n", text.CharAt(end))) ++end;
        text.Mid(file, 0, end);
    }
    if (end >= text.Length()) {
        arguments.Clear();
        return;
    }
    text.Mid(arguments, end, String::ToEnd);
    arguments.TrimLeft();
}
