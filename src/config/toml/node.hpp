// The parsed form of a TOML document: values with the byte ranges they came
// from, and for every table where a new key may be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "core/page_resource.hpp"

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

struct KeyOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a < b; }
};

// What a table or an array holds, and where a key may be added to it: kept
// apart from the node, as most nodes are neither.
struct Node;
struct Branch {
  explicit Branch(std::pmr::memory_resource* arena) : items(arena), members(arena), rel(arena) {}

  std::pmr::vector<Node*> items;                             // arrays
  std::pmr::map<std::string_view, Node*, KeyOrder> members;  // tables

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
  std::pmr::vector<std::string_view> rel;

  // Implicit tables: start of the first header line that named them.
  std::size_t first_header = kNone;
};

// Every node, and every byte it points to, lives in the arena of its Tree.
struct Node {
  Kind kind = Kind::kString;
  Form form = Form::kValue;
  bool boolean = false;
  bool array_of_tables = false;

  std::string_view text;  // string contents, or a date/time as written
  std::int64_t integer = 0;
  double real = 0;

  // A value written after a key: its bytes, and the whole line(s) of the pair.
  std::size_t begin = kNone, end = kNone;
  std::size_t line_begin = kNone, line_end = kNone;

  // How many of the document's splices the offsets here and in the branch
  // already take in.
  std::size_t epoch = 0;

  Branch* branch = nullptr;  // tables and arrays
};

// A parsed tree and the arena that holds it. Nodes are never destroyed one
// by one: the arena lets go of them all at once, which is most of what
// freeing a large document used to cost.
class Tree {
 public:
  explicit Tree(std::size_t text_size);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // A table or an array comes with its branch.
  Node* make(Kind kind, Form form);
  // Makes a node made as a plain value a table or an array.
  void branch_out(Node& node, Kind kind);
  // A copy of `bytes` that lives as long as the tree.
  std::string_view keep(std::string_view bytes);

  std::pmr::memory_resource* arena() { return &arena_; }

  Node* root = nullptr;

 private:
  PageResource pages_;
  std::pmr::monotonic_buffer_resource arena_;
};

}  // namespace parvo::toml::detail
