// The picture beside a wizard page: a bitmap drawn stretched over a static
// control of the dialog, with an optional frame.
#pragma once

#include "core/Platform.h"
#include "system/Windows.h"

// How the control is framed: none, a sunken edge or a thin border.
enum class PictureFrame { None = 0, Sunken = 1, Border = 2 };

// Makes `control` paint `picture` stretched over its client area and gives
// it the frame. The pages of one program share one picture: the latest one
// attached is drawn; it stays the caller's and must outlive the controls.
void AttachSidePicture(HWND control, HBITMAP picture, PictureFrame frame);
