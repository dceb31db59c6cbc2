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

constexpr struct {
  UINT edge;
  unsigned mask;
} kEdges[] = {{ABE_LEFT, kLeft}, {ABE_TOP, kTop}, {ABE_RIGHT, kRight}, {ABE_BOTTOM, kBottom}};

// What the shell says about the auto-hiding bars of `monitor`. It may
// stall: never asked on the window's thread.
AppBarAnswers ask_shell(const Rect& monitor) {
  AppBarAnswers answers;
  for (const auto& e : kEdges) {
    APPBARDATA bar{};
    bar.cbSize = sizeof bar;
    bar.uEdge = e.edge;
    bar.rc = to(monitor);
    if (SHAppBarMessage(ABM_GETAUTOHIDEBAREX, &bar) != 0) answers.named |= e.mask;
  }
  APPBARDATA state{};
  state.cbSize = sizeof state;
  answers.taskbar_hides = (SHAppBarMessage(ABM_GETSTATE, &state) & ABS_AUTOHIDE) != 0;
  APPBARDATA taskbar{};
  taskbar.cbSize = sizeof taskbar;
  if (answers.taskbar_hides && SHAppBarMessage(ABM_GETTASKBARPOS, &taskbar) != 0) {
    for (const auto& e : kEdges) {
      if (e.edge == taskbar.uEdge) answers.taskbar_edge = e.mask;
    }
  }
  return answers;
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    reinterpret_cast<std::vector<MonitorArea>*>(out)->push_back(
        {from(info.rcMonitor), from(info.rcWork), 0});
  }
  return TRUE;
}

std::vector<MonitorArea> monitor_areas() {
  std::vector<MonitorArea> monitors;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

}  // namespace

int scale(int logical, UINT dpi) {
  return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

TaskbarEdges::Shell system_shell() {
  return {[] {
            std::vector<Rect> rects;
            for (const auto& m : monitor_areas()) rects.push_back(m.monitor);
            return rects;
          },
          ask_shell};
}

void frameless_client_area(HWND hwnd, NCCALCSIZE_PARAMS* params, const TaskbarEdges& taskbar) {
  if (!IsZoomed(hwnd)) return;
  // Maximised, Windows lets the frame hang over the monitor's edges. The
  // monitor is the one the proposed rectangle lies on: while a maximised
  // window moves to another monitor, the window itself still names the old.
  std::vector<MonitorArea> monitors = monitor_areas();
  for (auto& m : monitors) m.autohide = taskbar.edges_of(m.monitor);
  params->rgrc[0] = to(maximised_area(from(params->rgrc[0]), monitors));
}

int frame_strip(UINT dpi) {
  return metric_for_dpi(SM_CXFRAME, dpi) + metric_for_dpi(SM_CXPADDEDBORDER, dpi);
}

int resize_strip(HWND hwnd) {
  if (IsZoomed(hwnd) || (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME) == 0) return 0;
  return frame_strip(dpi_of(hwnd));
}

SIZE window_size(HWND hwnd, int width, int height) {
  const UINT dpi = dpi_of(hwnd);
  // The page lies inside the strip along the edges.
  const int strip = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME) ? frame_strip(dpi) : 0;
  return {scale(width, dpi) + 2 * strip, scale(height, dpi) + 2 * strip};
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
