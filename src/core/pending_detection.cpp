// Placeholders until detection is built.
#include "core/command_bodies.hpp"
#include "core/not_yet.hpp"

namespace parvo {

// Each body answers with not_yet under its command name. The last two pass command names that
// differ from their function names.
Result<bool> is_tool_installed(const std::string&) {
  return not_yet("is_tool_installed");
}
Result<bool> is_tool_healthy(const std::string&) {
  return not_yet("is_tool_healthy");
}
Result<std::vector<ToolVersion>> scan_tool_versions() {
  return not_yet("get_tool_versions");
}
Result<std::vector<EnvironmentStatus>> scan_environments() {
  return not_yet("check_environments");
}

}  // namespace parvo
