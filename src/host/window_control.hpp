// The page's own window as the bridge sees it; the engine implements it on
// each platform, tests with a double. Called on the main thread only.
#pragma once

#include <string>

#include "core/result.hpp"

namespace parvo::host {

struct Size {
  int width = 0, height = 0;
};

struct Position {
  int x = 0, y = 0;
};

class WindowControl {
 public:
  virtual ~WindowControl() = default;

  virtual bool is_maximized() = 0;
  virtual bool is_minimized() = 0;
  virtual bool is_fullscreen() = 0;
  virtual bool is_focused() = 0;
  virtual bool is_decorated() = 0;
  virtual bool is_resizable() = 0;
  virtual bool is_visible() = 0;
  virtual Size inner_size() = 0;
  virtual Size outer_size() = 0;
  virtual Position inner_position() = 0;
  virtual Position outer_position() = 0;
  virtual double scale_factor() = 0;
  virtual std::string title() = 0;

  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void set_size(Size logical) = 0;
  virtual void center() = 0;
  virtual void hide() = 0;
  virtual void close() = 0;
  virtual void destroy() = 0;
  // Fails when no button press is under way.
  virtual Result<void> start_dragging() = 0;
};

}  // namespace parvo::host
