// The geometry of a window without a system frame: its edges still resize it,
// it keeps a minimum size, and it is placed by logical pixels at the
// monitor's DPI inside the monitor's work area.
#pragma once

#include <windows.h>

#include "host/taskbar_edges.hpp"
#include "host/window_geometry.hpp"

namespace parvo::host::win32 {

// Logical pixels at 96 DPI to the window's physical pixels.
int scale(int logical, UINT dpi);

// The shell's answers about auto-hiding bars, for TaskbarEdges.
TaskbarEdges::Shell system_shell();

// WM_NCCALCSIZE: the whole window is client area; a maximised window gets
// the work area of the monitor it is maximised onto, less a pixel along the
// edges `taskbar` knows to hold an auto-hiding bar. Asks the shell nothing.
void frameless_client_area(HWND hwnd, NCCALCSIZE_PARAMS* params, const TaskbarEdges& taskbar);

// The width of the strip along the edges where a window that can be resized
// is resized, at `dpi`.
int frame_strip(UINT dpi);

// The strip of this window: 0 when it is maximised or of a fixed size.
int resize_strip(HWND hwnd);

// The window's size in physical pixels for a page of `width` x `height`
// logical pixels: the page and the strip around it. Every size the window
// is given (at start, its minimum, the page's set_size) is the page's.
SIZE window_size(HWND hwnd, int width, int height);

// WM_NCHITTEST for a point in screen coordinates: the edge or corner under
// it, or HTCLIENT.
LRESULT frameless_hit_test(HWND hwnd, POINT screen);

// The window's rectangle of `wanted` physical pixels inside the work area of
// the monitor it is on, shrunk to fit but not below `minimum`: centred, or
// at its current place.
RECT placed(HWND hwnd, SIZE wanted, SIZE minimum, bool center);

// Asks the compositor for the system's shadow around the frameless window
// and, when `transparent`, to show the desktop where the window paints
// nothing (what it paints black).
void compose_frameless(HWND hwnd, bool transparent);

}  // namespace parvo::host::win32
