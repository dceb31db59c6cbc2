// JSON types: `Json` keeps object keys sorted (tools' files, values carried
// whole); `OrderedJson` keeps insertion order (reply records).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace parvo {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Compact text with non-ASCII characters as they are; invalid UTF-8 is
// replaced rather than thrown on.
template <class J>
std::string compact(const J& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace parvo
