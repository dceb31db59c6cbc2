#include "host/window_geometry.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace parvo::host {
namespace {

std::int64_t overlap(const Rect& a, const Rect& b) {
  const std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the rectangles' nearest points.
std::int64_t distance(const Rect& a, const Rect& b) {
  const std::int64_t dx = std::max({0, b.left - a.right, a.left - b.right});
  const std::int64_t dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

Rect maximised_area(const Rect& proposed, std::span<const MonitorArea> monitors) {
  const MonitorArea* best = nullptr;
  std::int64_t best_overlap = 0;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  for (const auto& m : monitors) {
    const std::int64_t o = overlap(proposed, m.monitor);
    const std::int64_t d = o > 0 ? 0 : distance(proposed, m.monitor);
    if (o > best_overlap || (best_overlap == 0 && o == 0 && d < best_distance)) {
      best = &m;
      best_overlap = o;
      best_distance = d;
    }
  }
  if (best == nullptr) return proposed;
  Rect r = best->work;
  // A bar that hides itself is brought back by the pointer at the very edge:
  // only when the window does not cover that edge's last pixel.
  if ((best->autohide & kLeft) && r.left == best->monitor.left) r.left += 1;
  if ((best->autohide & kTop) && r.top == best->monitor.top) r.top += 1;
  if ((best->autohide & kRight) && r.right == best->monitor.right) r.right -= 1;
  if ((best->autohide & kBottom) && r.bottom == best->monitor.bottom) r.bottom -= 1;
  return r;
}

Rect placed_in(const Rect& work, int width, int height, int min_width, int min_height, bool center,
               int left, int top) {
  const int w = std::max(std::min(width, work.width()), min_width);
  const int h = std::max(std::min(height, work.height()), min_height);
  int x = center ? work.left + (work.width() - w) / 2 : left;
  int y = center ? work.top + (work.height() - h) / 2 : top;
  // Inside on the right and bottom first, then on the left and top: a window
  // larger than the work area keeps its title bar and left edge reachable.
  x = std::max(std::min(x, work.right - w), work.left);
  y = std::max(std::min(y, work.bottom - h), work.top);
  return {x, y, x + w, y + h};
}

}  // namespace parvo::host
