// The capability of the page: which window-layer operations it may call.
// Granted names read "<plugin>.<operation>", e.g. "window.set_size".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace parvo::host {

class Permissions {
 public:
  explicit Permissions(std::vector<std::string_view> granted) : granted_(std::move(granted)) {}

  // Fails with "<plugin>.<op> not allowed" unless granted.
  Result<void> check(std::string_view plugin, std::string_view op) const;

 private:
  std::vector<std::string_view> granted_;
};

}  // namespace parvo::host
