// Small readers of the Claude Code settings value: trimmed texts and "1"-style
// flags in its `env` object, and removing one `env` entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace parvo {

// The trimmed text of a JSON string that is not blank; nothing otherwise
// (also for a missing value).
std::optional<std::string> json_trimmed_string(const Json* value);

// json_trimmed_string of `env[name]`; nothing when `env` is missing or not an
// object.
std::optional<std::string> env_string(const Json* env, std::string_view name);

// True for "1", or "true" or "yes" in any letter case.
bool env_flag(const Json* env, std::string_view name);

// Removes `settings.env[name]` when both are objects.
void remove_env_key(Json& settings, std::string_view name);

// The member of an object, or nothing (also when `value` is not an object).
const Json* json_member(const Json* value, std::string_view key);

}  // namespace parvo
