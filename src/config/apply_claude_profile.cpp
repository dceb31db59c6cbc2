// The apply_claude_profile command: checks the key and picks the base URL for
// the route, then writes the full profile.
#include "config/claude_profile_writer.hpp"
#include "config/config_commands.hpp"
#include "config/endpoints.hpp"
#include "core/utf8_text.hpp"

namespace parvo {

Result<bool> apply_claude_profile(const std::string& key,
                                  const std::vector<ClaudeRoleMappingInput>& roles,
                                  const std::optional<std::string>& route,
                                  const std::optional<std::string>& relay_base,
                                  const std::optional<ClaudeSettingsExtrasInput>& extras) {
  if (trim_space(key).empty()) return fail("密钥不能为空");
  std::string base;
  const bool official = route && *route == "official";
  if (official) {
    auto endpoint = official_endpoint("claude");
    if (!endpoint) return fail("Claude Code 没有官方接口");
    base = *endpoint;
  } else {
    base = resolve_relay_base(relay_base);
  }
  if (auto written = write_claude_profile(base, key, roles, extras, !official); !written) {
    return fail(written.error());
  }
  return true;
}

}  // namespace parvo
