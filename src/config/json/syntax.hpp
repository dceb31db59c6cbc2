// Checking JSON text as a given tool's reader takes it, in one pass and
// without building a value, so that even a file of tens of megabytes is
// checked quickly, and an error says where and what, never the text itself.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace parvo::json {

// What a tool's reader accepts beyond strict JSON.
struct Dialect {
  bool bom = false;       // a leading UTF-8 byte-order mark
  bool comments = false;  // // and /* */ comments
  // A comma before a closing bracket. The JSONC and JSON5 readers that
  // take one also end a line comment at a lone CR.
  bool trailing_commas = false;
  // JSON5: the above, and keys without quotes, strings in single quotes,
  // hexadecimal numbers, a leading "+" or ".", the wider escapes and blanks.
  bool json5 = false;
};

inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Where the text is wrong (a byte offset) and what is wrong there.
struct Fault {
  std::size_t at = 0;
  std::string kind;
};

struct Checked {
  std::size_t start = 0;  // past the byte-order mark, if any
  bool has_comments = false;
  bool has_trailing_commas = false;
  bool has_json5_forms = false;  // beyond comments and trailing commas
  // The first form that the tool reads but that a value cannot hold or the
  // editor cannot keep (Infinity, NaN, a lone surrogate, unusual blanks).
  std::optional<Fault> unkept;
};

std::expected<Checked, Fault> check(std::string_view text, Dialect dialect);

// "第 {line} 行第 {column} 列: {kind}", the column counted in characters.
std::string describe(std::string_view text, const Fault& fault);
std::string describe_at(std::string_view text, std::size_t at, std::string_view kind);

// The text with comments and trailing commas turned into blanks (line
// breaks kept), so that a strict parser reads it with the same positions.
std::string blank_extras(std::string_view text);
// Strict JSON for JSON5 text that check() accepted without anything unkept:
// keys quoted, strings in double quotes with strict escapes, numbers in
// decimal, comments and trailing commas gone. Positions are not kept.
std::string strict_from_json5(std::string_view text);

// From `at`, past blanks, line breaks and comments.
std::size_t skip_blank(std::string_view text, std::size_t at);
// From a value's first character, past its end (text that check accepted).
std::size_t skip_value(std::string_view text, std::size_t at);

}  // namespace parvo::json
