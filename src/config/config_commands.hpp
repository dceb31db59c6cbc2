// The command bodies of tool configuration: the tools' state as their files
// hold it, and writing a profile into them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/locate.hpp"
#include "core/records.hpp"
#include "core/result.hpp"

namespace parvo {

// The Start-menu query for the Codex desktop app runs while the files are
// read, for at most `start_menu_limit`.
Result<RuntimeState> get_tool_runtime_state(
    std::chrono::milliseconds start_menu_limit = kStartMenuQueryLimit);
Result<bool> apply_tool_profile(const std::string& tool_id, const std::string& key,
                                const std::string& model, const std::optional<std::string>& route,
                                const std::optional<std::string>& relay_base,
                                const std::optional<std::vector<std::string>>& models);
Result<ClaudeProfile> get_claude_roles();
Result<bool> apply_claude_profile(const std::string& key,
                                  const std::vector<ClaudeRoleMappingInput>& roles,
                                  const std::optional<std::string>& route,
                                  const std::optional<std::string>& relay_base,
                                  const std::optional<ClaudeSettingsExtrasInput>& extras);

}  // namespace parvo
