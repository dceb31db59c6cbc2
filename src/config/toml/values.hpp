// A node's value as JSON, and whether a JSON value would leave it as it is.
#pragma once

#include "config/toml/node.hpp"
#include "core/json.hpp"

namespace parvo::toml::detail {

// Dates and times as their text.
Json to_json(const Node& node);

// True when writing `value` would give the node's value again, of the same
// type (an integer is not a float, a date is not a string).
bool same_value(const Node& node, const Json& value);

}  // namespace parvo::toml::detail
