// Numbers kept as they were written. A number whose text a dump would not
// give back (beyond a double or a 64-bit integer, more digits than a double
// holds, -0, 1E5 ...) is held as that text, in a binary value that no JSON
// text can produce, and the writers below put the text back in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace parvo {

inline constexpr std::uint64_t kNumberTextSubtype = 0x4e554d;

// For parse_json's NumberReader: the value, or its text when that differs.
Json number_as_written(Json value, std::string_view text);

// The number's text when `value` holds one kept by number_as_written.
template <class J>
const typename J::binary_t* number_text(const J& value) {
  if (!value.is_binary()) return nullptr;
  const auto& bytes = value.get_binary();
  return bytes.has_subtype() && bytes.subtype() == kNumberTextSubtype ? &bytes : nullptr;
}

// Compact text as compact() writes it, with kept numbers as written.
std::string compact_as_written(const Json& value);
std::string compact_as_written(const OrderedJson& value);

}  // namespace parvo
