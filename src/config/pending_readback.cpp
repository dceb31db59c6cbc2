// Placeholders until the read-back and the Claude Code profile are built.
#include "core/command_bodies.hpp"
#include "core/not_yet.hpp"

namespace parvo {

Result<RuntimeState> get_tool_runtime_state() {
  return not_yet("get_tool_runtime_state");
}
Result<ClaudeProfile> get_claude_roles() {
  return not_yet("get_claude_roles");
}
Result<bool> apply_claude_profile(const std::string&, const std::vector<ClaudeRoleMappingInput>&,
                                  const std::optional<std::string>&,
                                  const std::optional<std::string>&,
                                  const std::optional<ClaudeSettingsExtrasInput>&) {
  return not_yet("apply_claude_profile");
}

}  // namespace parvo
