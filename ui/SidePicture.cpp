// The side picture of the wizard pages (see SidePicture.h).
#include "ui/SidePicture.h"

namespace {

// The one picture every page shows.
HBITMAP g_picture = nullptr;

LRESULT CALLBACK SidePictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_USERDATA));
    HBITMAP picture = g_picture;
    if (message == WM_PAINT && picture) {
        PAINTSTRUCT paint;
        HDC target = BeginPaint(control, &paint);
        RECT client;
        GetClientRect(control, &client);
        BITMAP info;
        GetObjectW(picture, sizeof(info), &info);
        HDC source = CreateCompatibleDC(target);
        HGDIOBJ old = SelectObject(source, picture);
        SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, 0, 0, client.right, client.bottom, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
        EndPaint(control, &paint);
        return 0;
    }
    return previous ? CallWindowProcW(previous, control, message, wParam, lParam)
                    : DefWindowProcW(control, message, wParam, lParam);
}

}  // namespace

void AttachSidePicture(HWND control, HBITMAP picture, PictureFrame frame) {
    if (!control) return;
    if (frame == PictureFrame::Sunken) {
        SetWindowLongPtrW(control, GWL_EXSTYLE, GetWindowLongPtrW(control, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    } else if (frame == PictureFrame::Border) {
        SetWindowLongPtrW(control, GWL_STYLE, GetWindowLongPtrW(control, GWL_STYLE) | WS_BORDER);
    }
    if (frame != PictureFrame::None) {
        SetWindowPos(control, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    g_picture = picture;
    LONG_PTR previous = SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SidePictureProc));
    SetWindowLongPtrW(control, GWLP_USERDATA, previous);
}
