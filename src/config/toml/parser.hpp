// Reads TOML 1.1 text (and so 1.0) into a tree that remembers where every
// part came from.
#pragma once

#include <expected>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "config/toml/node.hpp"

namespace parvo::toml::detail {

// Where a document's statements begin: enough to read a stretch of it again
// on its own, in the table it belongs to.
struct Outline {
  Outline() = default;
  // Kept in `arena` (a large text has as many lines as a tree has nodes).
  explicit Outline(std::pmr::memory_resource* arena) : lines(arena), headers(arena) {}

  std::pmr::vector<std::size_t> lines;    // start of every top-level line, in order
  std::pmr::vector<std::size_t> headers;  // start of every table header's line, in order
  // The table the text ends in: its header's keys (none: the root).
  std::vector<std::string> last_header;
  bool last_is_array = false;
};

// The tree, or a description of the first fault ("第 3 行第 7 列: ...").
std::expected<std::unique_ptr<Tree>, std::string> parse_tree(std::string_view text,
                                                             Outline* outline = nullptr);
// The same read into `tree`'s arena, for a part to be joined to it: its root table.
std::expected<Node*, std::string> parse_into(Tree& tree, std::string_view text,
                                             Outline* outline = nullptr);

// Key path as TOML would write it, for messages.
std::string show_path(const std::vector<std::string>& keys, std::size_t count);

}  // namespace parvo::toml::detail
