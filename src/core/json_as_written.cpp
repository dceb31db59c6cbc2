/*
 * Compact JSON writing that puts each kept number's text back in place. number_as_written keeps a
 * parsed value whose plain dump matches its source text, and otherwise stores the text as tagged
 * binary. print walks objects and arrays recursively, in each type's own key order, and writes
 * tagged bytes raw.
 */
#include "core/json_as_written.hpp"

#include <vector>

namespace parvo {
namespace {

template <class J>
void print(const J& value, std::string& out) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) out += ',';
      first = false;
      // The key goes through compact as a string value, so its quoting and escaping match
      // compact().
      out += compact(J(key));
      out += ':';
      print(item, out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ',';
      first = false;
      print(item, out);
    }
    out += ']';
  } else if (const auto* text = number_text(value)) {
    out.append(text->begin(), text->end());
  } else {
    out += compact(value);
  }
}

}  // namespace

Json number_as_written(Json value, std::string_view text) {
  // For example, "1.50" dumps as "1.5", so the text "1.50" is what gets kept.
  if (value.dump() == text) return value;
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kNumberTextSubtype);
}

std::string compact_as_written(const Json& value) {
  std::string out;
  print(value, out);
  return out;
}

std::string compact_as_written(const OrderedJson& value) {
  std::string out;
  print(value, out);
  return out;
}

}  // namespace parvo
