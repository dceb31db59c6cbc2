// The full Claude Code profile behind the role editor: one model per role,
// the switches and Parvo's own section, merged into ~/.claude/settings.json.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/result.hpp"

namespace parvo {

// Nothing is written unless every check passes.
Result<void> write_claude_profile(const std::string& base_url, const std::string& key,
                                  const std::vector<ClaudeRoleMappingInput>& roles,
                                  const std::optional<ClaudeSettingsExtrasInput>& extras,
                                  bool relay_route);

}  // namespace parvo
