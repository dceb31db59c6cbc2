#include "host/win32_frame.hpp"

#include <dwmapi.h>
#include <shellapi.h>

#include <vector>

#include "host/win32_dpi.hpp"

namespace parvo::host::win32 {
namespace {

Rect from(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}
RECT to(const Rect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

RECT work_area(HWND hwnd) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

// The edges of `monitor` that hold an auto-hiding bar. Before Windows 8 only
// the primary monitor's taskbar can be asked about.
unsigned autohide_edges(const MONITORINFO& info) {
  struct Known {
    UINT edge;
    unsigned mask;
  };
  static constexpr Known edges[] = {
      {ABE_LEFT, kLeft}, {ABE_TOP, kTop}, {ABE_RIGHT, kRight}, {ABE_BOTTOM, kBottom}};
  unsigned found = 0;
  for (const auto& e : edges) {
    APPBARDATA bar{};
    bar.cbSize = sizeof bar;
    bar.uEdge = e.edge;
    bar.rc = info.rcMonitor;
    if (SHAppBarMessage(ABM_GETAUTOHIDEBAREX, &bar) != 0) found |= e.mask;
  }
  if (found != 0 || (info.dwFlags & MONITORINFOF_PRIMARY) == 0) return found;
  APPBARDATA state{};
  state.cbSize = sizeof state;
  if ((SHAppBarMessage(ABM_GETSTATE, &state) & ABS_AUTOHIDE) == 0) return 0;
  APPBARDATA taskbar{};
  taskbar.cbSize = sizeof taskbar;
  if (SHAppBarMessage(ABM_GETTASKBARPOS, &taskbar) == 0) return 0;
  for (const auto& e : edges) {
    if (e.edge == taskbar.uEdge) return e.mask;
  }
  return 0;
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    reinterpret_cast<std::vector<MonitorArea>*>(out)->push_back(
        {from(info.rcMonitor), from(info.rcWork), autohide_edges(info)});
  }
  return TRUE;
}

}  // namespace

int scale(int logical, UINT dpi) {
  return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

void frameless_client_area(HWND hwnd, NCCALCSIZE_PARAMS* params) {
  if (!IsZoomed(hwnd)) return;
  // Maximised, Windows lets the frame hang over the monitor's edges. The
  // monitor is the one the proposed rectangle lies on: while a maximised
  // window moves to another monitor, the window itself still names the old.
  std::vector<MonitorArea> monitors;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
  params->rgrc[0] = to(maximised_area(from(params->rgrc[0]), monitors));
}

int frame_strip(UINT dpi) {
  return metric_for_dpi(SM_CXFRAME, dpi) + metric_for_dpi(SM_CXPADDEDBORDER, dpi);
}

int resize_strip(HWND hwnd) {
  if (IsZoomed(hwnd) || (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME) == 0) return 0;
  return frame_strip(dpi_of(hwnd));
}

SIZE minimum_size(HWND hwnd, int min_width, int min_height) {
  const UINT dpi = dpi_of(hwnd);
  // The page's minimum lies inside the strip along the edges.
  const int strip = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME) ? frame_strip(dpi) : 0;
  return {scale(min_width, dpi) + 2 * strip, scale(min_height, dpi) + 2 * strip};
}

LRESULT frameless_hit_test(HWND hwnd, POINT screen) {
  const int border = resize_strip(hwnd);
  if (border == 0) return HTCLIENT;
  RECT r;
  GetWindowRect(hwnd, &r);
  const bool left = screen.x < r.left + border, right = screen.x >= r.right - border;
  const bool top = screen.y < r.top + border, bottom = screen.y >= r.bottom - border;
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

RECT placed(HWND hwnd, SIZE wanted, SIZE minimum, bool center) {
  RECT now;
  GetWindowRect(hwnd, &now);
  return to(placed_in(from(work_area(hwnd)), wanted.cx, wanted.cy, minimum.cx, minimum.cy, center,
                      now.left, now.top));
}

void compose_frameless(HWND hwnd, bool transparent) {
  if (transparent) {
    // An empty blur region: no blur, but the window's alpha is kept.
    HRGN none = CreateRectRgn(0, 0, -1, -1);
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    blur.hRgnBlur = none;
    DwmEnableBlurBehindWindow(hwnd, &blur);
    if (none != nullptr) DeleteObject(none);
  }
  // Without any frame left the compositor draws no shadow; one pixel of it
  // brings the shadow back.
  const MARGINS shadow{1, 1, 1, 1};
  DwmExtendFrameIntoClientArea(hwnd, &shadow);
}

}  // namespace parvo::host::win32
