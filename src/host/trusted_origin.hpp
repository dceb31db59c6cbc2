// Whether a page address belongs to one of the application's own origins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parvo::host {

// True when `uri` is a path under one of `origins` ("parvo://localhost"):
// the origin followed by "/", so "parvo://localhost.evil/" does not pass.
inline bool from_origin(std::string_view uri, const std::vector<std::string>& origins) {
  for (const auto& origin : origins) {
    if (uri.starts_with(origin) && uri.size() > origin.size() && uri[origin.size()] == '/') {
      return true;
    }
  }
  return false;
}

}  // namespace parvo::host
