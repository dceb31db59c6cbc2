/*
 * Turns keys and JSON values into TOML text. encode_value works by recursion: arrays and objects
 * encode each member with encode_value, object keys go through encode_key, and strings through
 * encode_string. The first member that cannot be written stops the whole value, and its error is
 * returned in place of any text.
 */
#include "config/toml/encode.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace parvo::toml::detail {

std::string encode_key(std::string_view key) {
  // Only ASCII letters, digits, '_' and '-' can stay bare; "a.b" is quoted so its dot is not read
  // as a path, and an empty key becomes "".
  const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
  return bare ? std::string(key) : encode_string(key);
}

std::string encode_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

namespace {

std::string encode_float(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  // to_chars gives the shortest text that reads back as the same double, which fits easily in 64
  // bytes.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string out(buffer, end);
  // "3" would read back as an integer.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::expected<std::string, std::string> encode_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return encode_string(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return std::string(value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      // TOML integers are signed 64-bit, so 2^63 (9223372036854775808) is refused instead of being
      // written.
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected("整数超出 TOML 的范围: " + std::to_string(n));
      }
      return std::to_string(n);
    }
    case Json::value_t::number_float:
      return encode_float(value.get<double>());
    case Json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) {
        auto item = encode_value(value[i]);
        // The partial text built so far is dropped, and the element's error is returned.
        if (!item) return item;
        if (i > 0) out += ", ";
        out += *item;
      }
      return out + "]";
    }
    case Json::value_t::object: {
      // An empty object is written as "{}" rather than with the spaces "{  }".
      if (value.empty()) return std::string("{}");
      std::string out = "{ ";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        auto item = encode_value(member);
        if (!item) return item;
        if (!first) out += ", ";
        first = false;
        out += encode_key(key) + " = " + *item;
      }
      return out + " }";
    }
    case Json::value_t::null:
      return std::unexpected(std::string("TOML 没有空值"));
    default:
      return std::unexpected(std::string("该值无法写成 TOML"));
  }
}

}  // namespace parvo::toml::detail
