// What the application's own scheme answers for a path: the asset with its
// type and policy, or not-found with no content.
#pragma once

#include <string>
#include <string_view>

#include "host/app_context.hpp"

namespace parvo::host {

struct AssetResponse {
  int status = 404;
  std::string content_type;
  std::string body;
  std::string csp;  // the Content-Security-Policy header; empty for not-found
};

AssetResponse serve_asset(const AppContext& context, std::string_view path);

// The content type for an asset path, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace parvo::host
