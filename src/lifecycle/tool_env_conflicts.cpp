// The overriding variables set for one tool, for the configuration dialog's banner.
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/override_env_vars.hpp"

namespace parvo {

Result<std::vector<std::string>> tool_env_conflicts(const std::string& tool_id) {
  std::vector<std::string> names = tool_env_var_names(tool_id);
  if (names.empty()) return names;  // nothing to ask reg.exe about
  const auto set = user_env_names();
  std::erase_if(names, [&](const std::string& n) { return !set.contains(n); });
  return names;
}

}  // namespace parvo
