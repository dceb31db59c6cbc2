#include "host/win32_frame.hpp"

#include <dwmapi.h>

#include "host/win32_dpi.hpp"

namespace parvo::host::win32 {
namespace {

RECT work_area(HWND hwnd) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

}  // namespace

int scale(int logical, UINT dpi) {
  return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

void frameless_client_area(HWND hwnd, NCCALCSIZE_PARAMS* params) {
  if (!IsZoomed(hwnd)) return;
  // Maximised, Windows lets the frame hang over the monitor's edges.
  RECT& r = params->rgrc[0];
  const RECT work = work_area(hwnd);
  if (r.left < work.left) r.left = work.left;
  if (r.top < work.top) r.top = work.top;
  if (r.right > work.right) r.right = work.right;
  if (r.bottom > work.bottom) r.bottom = work.bottom;
}

int resize_strip(HWND hwnd) {
  if (IsZoomed(hwnd) || (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME) == 0) return 0;
  const UINT dpi = dpi_of(hwnd);
  return metric_for_dpi(SM_CXFRAME, dpi) + metric_for_dpi(SM_CXPADDEDBORDER, dpi);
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

RECT placed(HWND hwnd, int width, int height, bool center) {
  RECT now;
  GetWindowRect(hwnd, &now);
  RECT r{now.left, now.top, now.left + width, now.top + height};
  if (center) {
    const RECT work = work_area(hwnd);
    r.left = work.left + (work.right - work.left - width) / 2;
    r.top = work.top + (work.bottom - work.top - height) / 2;
    r.right = r.left + width;
    r.bottom = r.top + height;
  }
  return r;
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
