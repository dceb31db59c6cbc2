// Editing JSON text in place: only the values that change are written anew,
// every other byte (comments, blank lines, indentation, key order) stays.
// The text must be one that check() accepted, its value an object.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace parvo::json {

// The text whose value is `after`, made from `text` (starting at `start`,
// past a byte-order mark) whose value is `before`. Objects are compared
// member by member: a changed member gets its new value in its place, a new
// one goes after the object's last member in the indentation of its
// neighbours, a removed one goes with its comma. Of a repeated key the last
// one is edited, as readers take the last.
Result<std::string> rewrite(std::string_view text, std::size_t start, const Json& before,
                            const Json& after);

// The text with the top-level member `key` set to `value`, found without
// reading the rest of the document into values; nothing when the member
// already holds that value.
Result<std::optional<std::string>> set_top_level(std::string_view text, std::size_t start,
                                                 std::string_view key, const Json& value);

}  // namespace parvo::json
