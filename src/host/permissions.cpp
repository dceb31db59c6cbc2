/*
 * Builds "<plugin>.<op>" and needs an exact match among the granted names; an empty grant list
 * refuses everything.
 */
#include "host/permissions.hpp"

#include <algorithm>

namespace parvo::host {

Result<void> Permissions::check(std::string_view plugin, std::string_view op) const {
  std::string name;
  name.append(plugin).append(".").append(op);
  if (std::ranges::find(granted_, std::string_view(name)) != granted_.end()) return {};
  return fail(name + " not allowed");
}

}  // namespace parvo::host
