// What a command body may reach of the application: its version and the
// link opener of the window layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace parvo {

struct AppHandle {
  std::string version;
  // Opens a URL or path with the system's default handler.
  std::function<Result<void>(std::string_view)> open;
};

}  // namespace parvo
