// A window double for the bridge and window-operation tests: records what
// was asked of it.
#pragma once

#include <string>
#include <vector>

#include "host/window_control.hpp"

namespace parvo::host::testing {

// Records each state-changing call as text in calls, in call order. maximize, unmaximize and
// set_size also update the fields, so later queries see the change; the other queries return fixed
// values.
class FakeWindow : public WindowControl {
 public:
  std::vector<std::string> calls;
  bool maximized = false;
  bool pressed = true;  // whether a drag can start
  Size size{1160, 680};
  // A frame around the inner area, so that inner and outer values differ.
  static constexpr int kBorder = 8, kTitle = 31;

  bool is_maximized() override { return maximized; }
  bool is_minimized() override { return false; }
  bool is_fullscreen() override { return false; }
  bool is_focused() override { return true; }
  bool is_decorated() override { return false; }
  bool is_resizable() override { return true; }
  bool is_visible() override { return true; }
  Size inner_size() override { return size; }
  // Adds the border on both sides and the title bar plus the bottom border: an inner size of
  // 1160x680 gives an outer size of 1176x719.
  Size outer_size() override { return {size.width + 2 * kBorder, size.height + kTitle + kBorder}; }
  Position inner_position() override { return {380, 200}; }
  // The outer origin lies left of the inner one by the border and above it by the title bar
  // height.
  Position outer_position() override { return {380 - kBorder, 200 - kTitle}; }
  double scale_factor() override { return 1.0; }
  std::string title() override { return "Parvo"; }

  void minimize() override { calls.push_back("minimize"); }
  void maximize() override {
    calls.push_back("maximize");
    maximized = true;
  }
  void unmaximize() override {
    calls.push_back("unmaximize");
    maximized = false;
  }
  void set_size(Size s) override {
    calls.push_back("set_size " + std::to_string(s.width) + "x" + std::to_string(s.height));
    size = s;
  }
  void center() override { calls.push_back("center"); }
  void hide() override { calls.push_back("hide"); }
  void close() override { calls.push_back("close"); }
  void destroy() override { calls.push_back("destroy"); }
  // Fails without recording anything when pressed is false, so tests can reach the refusal path.
  Result<void> start_dragging() override {
    if (!pressed) return fail("the mouse button is no longer down");
    calls.push_back("start_dragging");
    return {};
  }
};

}  // namespace parvo::host::testing
