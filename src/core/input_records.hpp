// Reading the role rows and the Claude Code switches from JSON: an object key
// by key, or an array in declaration order.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/records.hpp"

namespace parvo {

// The error is a description of what did not convert.
std::expected<ClaudeRoleMappingInput, std::string> read_role_row(const Json& value);
std::expected<std::vector<ClaudeRoleMappingInput>, std::string> read_role_rows(const Json& value);
std::expected<ClaudeSettingsExtrasInput, std::string> read_extras(const Json& value);

// "integer `5`", "string \"x\"", ... for failure descriptions.
std::string describe_json(const Json& value);

}  // namespace parvo
