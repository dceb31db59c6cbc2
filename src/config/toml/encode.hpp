// Writing keys and JSON values as TOML text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace parvo::toml::detail {

// A bare key when it can be one, else a basic string.
std::string encode_key(std::string_view key);

// A basic string with the standard escapes.
std::string encode_string(std::string_view text);

// Arrays are written inline, objects as inline tables; null has no TOML form.
std::expected<std::string, std::string> encode_value(const Json& value);

}  // namespace parvo::toml::detail
