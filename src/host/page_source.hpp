// Where the window's page comes from and which origins it may post from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "host/app_context.hpp"

namespace parvo::host {

inline constexpr const char* kDevServerOrigin = "http://localhost:3010";

struct PageSource {
  std::string start_url;
  std::vector<std::string> trusted_origins;
};

// The embedded page under `origin`; only in a development build (configured
// with PARVO_DEV_SERVER=ON, never the shipped programs) started with the
// variable PARVO_DEV_SERVER=1, the development server. Fails when the context's page
// is not one of its assets.
Result<PageSource> page_source(const AppContext& context, std::string_view origin);

}  // namespace parvo::host
