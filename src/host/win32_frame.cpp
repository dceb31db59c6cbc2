#include "host/win32_frame.hpp"

namespace parvo::host::win32 {
namespace {

int resize_border(HWND hwnd) {
  const UINT dpi = GetDpiForWindow(hwnd);
  return GetSystemMetricsForDpi(SM_CXFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
}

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

LRESULT frameless_hit_test(HWND hwnd, POINT screen) {
  if (IsZoomed(hwnd) || (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME) == 0) return HTCLIENT;
  RECT r;
  GetWindowRect(hwnd, &r);
  const int border = resize_border(hwnd);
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

}  // namespace parvo::host::win32
