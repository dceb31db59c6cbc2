// Where the frameless window goes on the monitors it may be on: pure
// arithmetic on rectangles in physical pixels, free of any platform header,
// so that it is tested on every build.
#pragma once

#include <span>

namespace parvo::host {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Monitor edges, as a mask.
enum Edge : unsigned { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

struct MonitorArea {
  Rect monitor;           // the whole monitor
  Rect work;              // without the taskbar and other docked bars
  unsigned autohide = 0;  // edges that hold an auto-hiding taskbar
};

// The client area of a window maximised onto the monitor that `proposed`
// (the rectangle the system offers, which hangs over the monitor's edges)
// lies on most: that monitor's work area, less one pixel along each edge with
// an auto-hiding taskbar, so that the bar can still be brought up by the
// pointer. `proposed` itself when there is no monitor.
Rect maximised_area(const Rect& proposed, std::span<const MonitorArea> monitors);

// The window's rectangle on start-up or restore inside `work`: `width` x
// `height` shrunk to fit (never below the minimum), centred or kept at
// (`left`, `top`), moved inside. When even the minimum does not fit, the
// top-left corner stays inside, so that the title bar can still be reached.
Rect placed_in(const Rect& work, int width, int height, int min_width, int min_height, bool center,
               int left, int top);

}  // namespace parvo::host
