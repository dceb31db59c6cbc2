/*
 * Pulls one value's text out of a reg export file. The bytes after FF FE are read as little-endian
 * UTF-16 and turned into UTF-8, then joined into logical lines. The first line whose quoted name
 * matches is decoded either as a quoted string or as hex(1)/hex(2) bytes, which are themselves
 * UTF-16.
 */
#include "lifecycle/reg_export.hpp"

#include <vector>

#include "core/ascii_case.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

// UTF-16LE units as UTF-8; nothing for an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(const std::vector<char16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    append_utf8(out, c);
  }
  return out;
}

std::vector<char16_t> units_of(std::string_view bytes) {
  std::vector<char16_t> units;
  // Bytes are paired low byte first, and an odd trailing byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return units;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "xx,xx,..." (blanks and line continuations already joined) as bytes.
std::optional<std::string> hex_bytes(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ',' || text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    // A lone digit with no partner makes the data malformed. "4a,00" gives the bytes 0x4A 0x00.
    if (i + 1 >= text.size()) return std::nullopt;
    const int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// A quoted string's contents with \\, \", \n, \r and \0 undone.
std::optional<std::string> quoted(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 2 < text.size()) {
      const char next = text[++i];
      c = next == 'n' ? '\n' : next == 'r' ? '\r' : next == '0' ? '\0' : next;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> parse_reg_export_value(std::string_view file, std::string_view name) {
  if (file.size() < 2 || file.substr(0, 2) != "\xFF\xFE") return std::nullopt;
  auto text = utf16_to_utf8(units_of(file.substr(2)));
  if (!text) return std::nullopt;
  // Logical lines: a line ending in "\" goes on after the next one's blanks.
  std::vector<std::string> lines;
  std::string current;
  bool continued = false;
  std::size_t start = 0;
  // The <= test makes sure the text after the last line break, even when empty, is still pushed as
  // a line.
  while (start <= text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view line = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (continued) {
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    }
    current += line;
    // Only hex data continues across lines; a quoted string that ends in a backslash stays a
    // single line.
    continued = current.ends_with('\\') && current.find("=hex") != std::string::npos;
    if (continued) {
      current.pop_back();
      continue;
    }
    lines.push_back(std::move(current));
    current.clear();
  }
  const std::string key = "\"" + std::string(name) + "\"=";
  for (const auto& line : lines) {
    // Lines are matched by their start alone, so the first matching value in the file wins,
    // whichever key section holds it.
    if (line.size() < key.size() || !ascii_iequals(line.substr(0, key.size()), key)) continue;
    const std::string_view data = std::string_view(line).substr(key.size());
    if (data.starts_with('"')) return quoted(data);
    for (std::string_view type : {"hex(1):", "hex(2):"}) {
      if (!data.starts_with(type)) continue;
      auto bytes = hex_bytes(data.substr(type.size()));
      if (!bytes) return std::nullopt;
      auto units = units_of(*bytes);
      while (!units.empty() && units.back() == 0) units.pop_back();
      return utf16_to_utf8(units);
    }
    // A matching name with another data type, such as dword: or hex(7):, gives nothing instead of
    // searching further.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace parvo
