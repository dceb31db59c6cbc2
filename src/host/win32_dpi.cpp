#include "host/win32_dpi.hpp"

namespace parvo::host::win32 {
namespace {

// A function of user32 or shcore by name, or null where the system has none.
template <class Fn>
Fn lookup(const wchar_t* module, const char* name) {
  HMODULE m = GetModuleHandleW(module);
  if (m == nullptr) m = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (m == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

}  // namespace

void use_per_monitor_dpi() {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (auto set = lookup<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  }
  // Windows 8.1 to 10 1607: per-monitor, without the second version's
  // scaling of the frame.
  using SetAwareness = HRESULT(WINAPI*)(int);
  constexpr int kPerMonitorAware = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
  if (auto set = lookup<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(set(kPerMonitorAware))) return;
  }
  SetProcessDPIAware();
}

UINT dpi_of(HWND hwnd) {
  using GetForWindow = UINT(WINAPI*)(HWND);
  static const auto get = lookup<GetForWindow>(L"user32.dll", "GetDpiForWindow");
  if (get != nullptr) {
    if (const UINT dpi = get(hwnd); dpi != 0) return dpi;
  }
  HDC dc = GetDC(hwnd);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dc != nullptr) ReleaseDC(hwnd, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

int metric_for_dpi(int index, UINT dpi) {
  using GetForDpi = int(WINAPI*)(int, UINT);
  static const auto get = lookup<GetForDpi>(L"user32.dll", "GetSystemMetricsForDpi");
  if (get != nullptr) return get(index, dpi);
  // The system metrics are at the system's DPI then.
  HDC screen = GetDC(nullptr);
  const int system_dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  const int value = GetSystemMetrics(index);
  return system_dpi > 0 ? MulDiv(value, static_cast<int>(dpi), system_dpi) : value;
}

}  // namespace parvo::host::win32
