// Per-monitor DPI, where the system has it. The calls came with Windows 10
// 1607 and 1703; on older systems the program still loads and runs at the
// system DPI.
#pragma once

#include <windows.h>

namespace parvo::host::win32 {

// Makes the process aware of each monitor's DPI, as far as the system can;
// before any window is made.
void use_per_monitor_dpi();

// The DPI of the monitor the window is on.
UINT dpi_of(HWND hwnd);

// GetSystemMetrics at `dpi`.
int metric_for_dpi(int index, UINT dpi);

}  // namespace parvo::host::win32
