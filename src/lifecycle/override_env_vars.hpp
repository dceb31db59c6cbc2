// Environment variables that take precedence over what Parvo writes into a
// tool's configuration, and the names set in the user's environment key.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace parvo {

// The 26 names, Claude Code's first; names compare exactly.
inline constexpr std::array<std::string_view, 26> OVERRIDE_ENV_VARS = {
    "ANTHROPIC_API_KEY",
    "ANTHROPIC_AUTH_TOKEN",
    "ANTHROPIC_BASE_URL",
    "ANTHROPIC_MODEL",
    "ANTHROPIC_DEFAULT_OPUS_MODEL",
    "ANTHROPIC_DEFAULT_SONNET_MODEL",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL",
    "ANTHROPIC_DEFAULT_FABLE_MODEL",
    "ANTHROPIC_DEFAULT_OPUS_MODEL_NAME",
    "ANTHROPIC_DEFAULT_SONNET_MODEL_NAME",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL_NAME",
    "ANTHROPIC_DEFAULT_FABLE_MODEL_NAME",
    "CLAUDE_CODE_SUBAGENT_MODEL",
    "CLAUDE_CODE_USE_1M_CONTEXT_WINDOW",
    "DISABLE_AUTOUPDATER",
    "ENABLE_TOOL_SEARCH",
    "CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS",
    "CLAUDE_CODE_USER_AGENT",
    "OPENAI_API_KEY",
    "OPENAI_BASE_URL",
    "OPENAI_API_BASE",
    "CODEBUDDY_API_KEY",
    "CODEBUDDY_BASE_URL",
    "GEMINI_API_KEY",
    "GOOGLE_API_KEY",
    "GOOGLE_GEMINI_BASE_URL",
};

// The names that override the tool's configuration, in order; empty for
// tools without any and for unknown ids.
std::vector<std::string> tool_env_var_names(std::string_view tool_id);

// Value names under HKCU\Environment as reg.exe lists them; empty when reg
// cannot be run.
std::set<std::string> user_env_names();

// Parses reg.exe's listing: the first word of every line holding "REG_".
std::set<std::string> parse_reg_value_names(std::string_view output);

}  // namespace parvo
