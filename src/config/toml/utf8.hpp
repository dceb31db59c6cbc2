// UTF-8 well-formedness, as TOML requires of a whole document.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace parvo::toml::detail {

// Offset of the first byte that does not start a well-formed UTF-8 sequence
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

}  // namespace parvo::toml::detail
