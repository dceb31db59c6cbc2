#include "host/window_geometry.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace parvo::host {

void PrintTo(const Rect& r, std::ostream* out) {
  *out << r.width() << "x" << r.height() << " at " << r.left << "," << r.top;
}

namespace {

TEST(MaximisedArea, TakesTheMonitorTheProposedRectangleLiesOn) {
  // A 1920 x 1080 primary with its taskbar at the bottom, and a smaller
  // 1366 x 768 monitor to its right, lower, with its taskbar on the left.
  const std::vector<MonitorArea> monitors = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 0},
      {{1920, 200, 3286, 968}, {1982, 200, 3286, 968}, 0},
  };
  struct Case {
    const char* name;
    Rect proposed;
    Rect expected;
  };
  const Case cases[] = {
      // The system lets the frame hang 8 pixels over each edge.
      {"on the primary", {-8, -8, 1928, 1048}, {0, 0, 1920, 1040}},
      {"on the second, smaller monitor", {1912, 192, 3294, 976}, {1982, 200, 3286, 968}},
      // The old monitor's size at the new place: the larger overlap decides.
      {"moved with the primary's size", {1912, 192, 3848, 1288}, {1982, 200, 3286, 968}},
      {"off every monitor, nearest", {4000, 300, 4100, 400}, {1982, 200, 3286, 968}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maximised_area(c.proposed, monitors), c.expected) << c.name;
  }
  EXPECT_EQ(maximised_area({1, 2, 3, 4}, {}), (Rect{1, 2, 3, 4}));
}

TEST(MaximisedArea, LeavesAPixelOnTheEdgeOfAnAutoHidingTaskbar) {
  const Rect screen{0, 0, 1920, 1080};
  const Rect proposed{-8, -8, 1928, 1088};
  struct Case {
    unsigned autohide;
    Rect work;
    Rect expected;
  };
  const Case cases[] = {
      {0, screen, screen},
      {kBottom, screen, {0, 0, 1920, 1079}},
      {kTop, screen, {0, 1, 1920, 1080}},
      {kLeft, screen, {1, 0, 1920, 1080}},
      {kRight | kBottom, screen, {0, 0, 1919, 1079}},
      // A bar that is docked on that edge already keeps the window off it.
      {kBottom, {0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
  };
  for (const auto& c : cases) {
    const std::vector<MonitorArea> monitors = {{screen, c.work, c.autohide}};
    EXPECT_EQ(maximised_area(proposed, monitors), c.expected) << "edges " << c.autohide;
  }
}

TEST(PlacedIn, StartsWithTheWholeWindowInsideTheWorkArea) {
  // A page of 1160 x 680 logical, at least 900 x 560, each with the 8-pixel
  // resize strip on each side, at each screen's scale.
  struct Case {
    const char* name;
    Rect work;
    int scale_percent;
    Rect expected;
  };
  const Case cases[] = {
      {"1920 x 1080 at 100%", {0, 0, 1920, 1040}, 100, {372, 172, 1548, 868}},
      {"1366 x 768 at 125%", {0, 0, 1366, 720}, 125, {0, 0, 1366, 720}},
      {"1920 x 1080 at 175%", {0, 0, 1920, 1032}, 175, {0, 0, 1920, 1032}},
      {"1920 x 1080 at 175%, taskbar on the left", {84, 0, 1920, 1080}, 175, {84, 0, 1920, 1080}},
      {"1366 x 768 at 100%, taskbar on top", {0, 40, 1366, 768}, 100, {95, 56, 1271, 752}},
      {"1366 x 768 at 100%, taskbar on the left", {62, 0, 1366, 768}, 100, {126, 36, 1302, 732}},
  };
  for (const auto& c : cases) {
    const auto px = [&](int logical) { return logical * c.scale_percent / 100; };
    const int strip = px(8) * 2;
    const Rect r = placed_in(c.work, px(1160) + strip, px(680) + strip, px(900) + strip,
                             px(560) + strip, true, -32000, -32000);
    EXPECT_EQ(r, c.expected) << c.name;
    EXPECT_GE(r.top, c.work.top) << c.name << ": the title bar above the work area";
    EXPECT_GE(r.left, c.work.left) << c.name;
    EXPECT_LE(r.bottom, c.work.bottom) << c.name;
    EXPECT_LE(r.right, c.work.right) << c.name;
    EXPECT_GE(r.width(), px(900) + strip) << c.name;
    EXPECT_GE(r.height(), px(560) + strip) << c.name;
  }
}

TEST(PlacedIn, NeverBelowTheMinimumAndTheTitleBarStaysReachable) {
  // 1920 x 1080 at 175% with the taskbar on top leaves 996 pixels: less
  // than the minimum's 1008. The title bar stays under the taskbar.
  EXPECT_EQ(placed_in({0, 84, 1920, 1080}, 2030, 1190, 1603, 1008, true, 0, 0),
            (Rect{0, 84, 1920, 1092}));
  // 1024 x 600 at 150%: even the minimum (1374 x 864) is larger.
  const Rect work{0, 0, 1024, 560};
  const Rect r = placed_in(work, 1740, 1020, 1374, 864, true, 0, 0);
  EXPECT_EQ(r, (Rect{0, 0, 1374, 864}));
  // Kept at its place when it fits, moved back inside when it does not.
  const Rect wide{0, 0, 1920, 1040};
  EXPECT_EQ(placed_in(wide, 1160, 680, 916, 576, false, 100, 50), (Rect{100, 50, 1260, 730}));
  EXPECT_EQ(placed_in(wide, 1160, 680, 916, 576, false, 1500, -200), (Rect{760, 0, 1920, 680}));
  EXPECT_EQ(placed_in(wide, 1160, 680, 916, 576, false, -300, 900), (Rect{0, 360, 1160, 1040}));
  // Asked for less than the minimum: the minimum.
  EXPECT_EQ(placed_in(wide, 400, 300, 916, 576, false, 0, 0), (Rect{0, 0, 916, 576}));
}

}  // namespace
}  // namespace parvo::host
