// The geometry of a window without a system frame: its edges still resize it,
// it keeps a minimum size, and it is placed by logical pixels at the
// monitor's DPI.
#pragma once

#include <windows.h>

namespace parvo::host::win32 {

// Logical pixels at 96 DPI to the window's physical pixels.
int scale(int logical, UINT dpi);

// WM_NCCALCSIZE: the whole window is client area; a maximised window is kept
// inside its monitor's work area.
void frameless_client_area(HWND hwnd, NCCALCSIZE_PARAMS* params);

// The width of the strip along the edges where the window can be resized:
// 0 when it is maximised or of a fixed size.
int resize_strip(HWND hwnd);

// WM_NCHITTEST for a point in screen coordinates: the edge or corner under
// it, or HTCLIENT.
LRESULT frameless_hit_test(HWND hwnd, POINT screen);

// The window's rectangle of `width` x `height` physical pixels, centred in the
// work area of the monitor it is on, or at its current place.
RECT placed(HWND hwnd, int width, int height, bool center);

// Asks the compositor for the system's shadow around the frameless window
// and, when `transparent`, to show the desktop where the window paints
// nothing (what it paints black).
void compose_frameless(HWND hwnd, bool transparent);

}  // namespace parvo::host::win32
