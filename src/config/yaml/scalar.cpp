/*
 * Decides how a string is written as a YAML scalar. string_scalar keeps it plain only when
 * plain_chars_are_safe passes (that check ends with is_plain_unicode) and plain_would_change_type
 * does not. Otherwise it hands the string to double_quoted, which has yaml-cpp's emitter quote and
 * escape it. flow_string_scalar adds one more quoting case on top.
 */
#include "config/yaml/scalar.hpp"

#include <array>
#include <cctype>

#include <yaml-cpp/yaml.h>

#include "core/ascii_case.hpp"

namespace parvo::yaml {

bool plain_would_change_type(std::string_view s) {
  if (s.empty()) return true;
  static constexpr std::array<std::string_view, 26> words = {
      "~",     "null",  "Null", "NULL", "y",  "Y",    "yes",  "Yes",  "YES",
      "n",     "N",     "no",   "No",   "NO", "true", "True", "TRUE", "false",
      "False", "FALSE", "on",   "On",   "ON", "off",  "Off",  "OFF"};
  for (auto w : words) {
    if (s == w) return true;
  }
  // Skips an optional sign and one dot, so "-.5", "+7" and "3rd" all count as number-like by their
  // first digit.
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  if (i < s.size() && s[i] == '.') ++i;
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') return true;
  if (s == "<<" || s == "=") return true;
  const std::string lower = ascii_lower(s.substr(i));
  // For "-.Inf", i ends at 2, s[1] is a dot and the lowered rest is "inf", so it is taken as
  // infinity.
  return i > 0 && s[i - 1] == '.' && (lower == "inf" || lower == "nan");
}

bool is_plain_unicode(std::string_view s) {
  if (s.find('\x7F') != std::string_view::npos) return false;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    if (a == 0xC2 && b >= 0x80 && b <= 0x9F) return false;
    if (i + 2 < s.size()) {
      const auto c = static_cast<unsigned char>(s[i + 2]);
      if (a == 0xE2 && b == 0x80 && (c == 0xA8 || c == 0xA9)) return false;
      if (a == 0xEF && b == 0xBB && c == 0xBF) return false;
    }
  }
  return true;
}

bool plain_chars_are_safe(std::string_view s) {
  if (s.empty()) return false;
  const auto first = static_cast<unsigned char>(s.front());
  if (!(std::isalnum(first) || first == '_' || first == '/' || first >= 0x80)) return false;
  // Ruling out a trailing ':' or ' ' also keeps the s[i + 1] reads below inside the string.
  if (s.back() == ' ' || s.back() == ':') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) continue;
    if (std::isalnum(c) ||
        std::string_view("_./@+=-~").find(static_cast<char>(c)) != std::string_view::npos) {
      continue;
    }
    if (c == ':' && s[i + 1] != ' ') continue;
    if (c == ' ' && s[i + 1] != '#') continue;
    return false;
  }
  return is_plain_unicode(s);
}

std::string string_scalar(const std::string& s) {
  if (plain_chars_are_safe(s) && !plain_would_change_type(s)) return s;
  return double_quoted(s);
}

std::string flow_string_scalar(const std::string& s) {
  std::string scalar = string_scalar(s);
  // A plain "a:b" is quoted here, since flow readers may split it at the colon.
  if (!scalar.starts_with('"') && scalar.find(':') != std::string::npos) return double_quoted(s);
  return scalar;
}

std::string double_quoted(const std::string& s) {
  YAML::Emitter out;
  // When any such character is present, every non-ASCII character is escaped, not only the
  // offending ones.
  if (!is_plain_unicode(s)) out << YAML::EscapeNonAscii;
  out << YAML::DoubleQuoted << s;
  return out.c_str();
}

}  // namespace parvo::yaml
