// Masking the Claude Code keys before the settings are shown to the page.
#pragma once

#include <string>
#include <string_view>

#include "core/json.hpp"

namespace parvo {

// A copy of `value` in which every string under ANTHROPIC_AUTH_TOKEN,
// ANTHROPIC_API_KEY or CLAUDE_API_KEY, at any depth, is masked.
Json mask_secrets(const Json& value);

// The trimmed secret as its first six characters, "…" and its last four;
// eight "•" when that would show all of it; empty when blank.
std::string mask_secret(std::string_view secret);

}  // namespace parvo
