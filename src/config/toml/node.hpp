// The parsed form of a TOML document: values with the byte ranges they came
// from, and for every table where a new key may be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace parvo::toml::detail {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

enum class Kind : std::uint8_t { kString, kInteger, kFloat, kBool, kDateTime, kArray, kTable };

// How a table came to exist; it decides how a key is added to it.
enum class Form : std::uint8_t {
  kValue,         // not a table
  kRoot,          // the document's top level
  kHeader,        // [a.b]
  kArrayElement,  // one [[a.b]]
  kImplicit,      // only named on the way to a deeper header, never defined
  kDotted,        // made by dotted keys (a.b = 1) inside a host table
  kInline,        // { ... }
};

struct Node {
  Kind kind = Kind::kTable;
  Form form = Form::kValue;

  std::string text;  // string contents, or a date/time as written
  std::int64_t integer = 0;
  double real = 0;
  bool boolean = false;

  std::vector<std::unique_ptr<Node>> items;  // arrays
  bool array_of_tables = false;
  std::map<std::string, std::unique_ptr<Node>, std::less<>> members;  // tables

  // A value written after a key: its bytes, and the whole line(s) of the pair.
  std::size_t begin = kNone, end = kNone;
  std::size_t line_begin = kNone, line_end = kNone;

  // Header, array element and root tables, and dotted tables in one of them:
  // a new key line goes at `append_at`, indented like the line at
  // `indent_from` (kNone: no pair yet).
  std::size_t append_at = kNone;
  std::size_t indent_from = kNone;

  // Inline tables: the braces, and where the last pair inside begins and
  // its value ends.
  std::size_t open = kNone, close = kNone;
  std::size_t last_key_begin = kNone, last_value_end = kNone;

  // Dotted tables: the table whose pairs define them, and the key path from it.
  Node* host = nullptr;
  std::vector<std::string> rel;

  // Implicit tables: start of the first header line that named them.
  std::size_t first_header = kNone;

  // How many of the document's splices the offsets above already take in.
  std::size_t epoch = 0;
};

}  // namespace parvo::toml::detail
