// The engine: one window with one web view. Public methods call the
// platform's implementation (webview_gtk.cpp, webview_win32.cpp); only the
// dispatcher may be called from another thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "host/app_context.hpp"
#include "host/asset_server.hpp"
#include "host/window_control.hpp"

namespace parvo::host {

struct WebviewOptions {
  WindowConfig window;
  std::string fallback_title;  // shown while the page has no title
  std::string scheme;          // the application's own scheme, served by `serve`
  std::string identifier;      // names the folder of the engine's own data, where it has one
  std::function<AssetResponse(std::string_view path)> serve;
  // Pages from these origins get the scripts and may post messages.
  std::vector<std::string> trusted_origins;
  std::vector<std::string> scripts;  // injected at document start, in order
};

class Webview final : public WindowControl {
 public:
  // Sets up the toolkit and creates the window and its web view, not yet
  // shown. Fails when there is no display or the web view cannot be made.
  static Result<std::unique_ptr<Webview>> create(WebviewOptions options);
  ~Webview() override;

  // The origin under which this engine serves `scheme`: the pages' addresses
  // begin with it.
  static std::string origin_of(std::string_view scheme);

  // Messages posted by a trusted page to the "parvo" handler, main thread.
  void on_message(std::function<void(std::string_view)> handler);
  // Called with (width, height) whenever the window's size changes.
  void on_resized(std::function<void(Size)> handler);
  // A page asked for a new window with this address; none is ever opened.
  void on_new_window(std::function<void(std::string_view url)> handler);

  void navigate(const std::string& url);
  void show();
  // Runs the event loop until the window has been destroyed.
  void run();
  // A function that runs its argument on the main thread. It may be copied
  // and called from any thread, even after this object is gone; calls
  // arriving once the window is gone are dropped.
  std::function<void(std::function<void()>)> dispatcher();
  // Runs a script in the page; main thread. When the engine will not take
  // it, even once more, `if_undelivered` runs instead (where the engine says so).
  void eval(const std::string& script, const std::string& if_undelivered = {});

  bool is_maximized() override;
  bool is_minimized() override;
  bool is_fullscreen() override;
  bool is_focused() override;
  bool is_decorated() override;
  bool is_resizable() override;
  bool is_visible() override;
  Size inner_size() override;
  Size outer_size() override;
  Position inner_position() override;
  Position outer_position() override;
  double scale_factor() override;
  std::string title() override;
  void minimize() override;
  void maximize() override;
  void unmaximize() override;
  void set_size(Size logical) override;
  void center() override;
  void hide() override;
  void close() override;
  void destroy() override;
  Result<void> start_dragging() override;

  struct Impl;

 private:
  explicit Webview(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace parvo::host
