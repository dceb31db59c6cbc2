// The window application assembled from the context: the asset scheme, the
// injected scripts, the bridge to the command table, and the one window.
#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"
#include "host/app_context.hpp"

namespace parvo::host {

inline constexpr const char* kScheme = "parvo";

class Application {
 public:
  // Fails when the context cannot describe a working window (no page).
  // The page comes as page_source says.
  static Result<Application> build(AppContext context);

  // Creates the window with its web view and runs the event loop until the
  // window is gone. Fails, with no window shown, when either cannot be made.
  Result<void> run();

  const std::string& start_url() const { return start_url_; }

 private:
  AppContext context_;
  std::string start_url_;
  std::vector<std::string> trusted_origins_;
};

}  // namespace parvo::host
