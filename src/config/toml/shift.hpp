// Keeps a tree's byte offsets true after its text was spliced, lazily: a
// splice is noted once, and a node catches up with the splices made since it
// was last used, so an edit costs what it touches, not the whole tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/toml/node.hpp"

namespace parvo::toml::detail {

class Shifts {
 public:
  // Offsets that lie behind a splice move by `delta`: offsets where something
  // starts when >= `begin_from`, offsets where something ends when >=
  // `end_from`. An end that touches an insertion point stays put.
  void shift(std::size_t begin_from, std::size_t end_from, std::ptrdiff_t delta);
  // Line ends at `at` move to `to` (a line feed was added to an unterminated last line).
  void extend_line_ends(std::size_t at, std::size_t to);

  // Makes the node's own offsets true for the current text (its children
  // catch up when they are used). Every read or write of an offset of a
  // node in the tree comes after this.
  void settle(Node& node) const;

  // A subtree read from `delta` bytes before where it now stands (a new
  // value), to be in step with the text from here on.
  void place(Node& node, std::ptrdiff_t delta) const;

 private:
  struct Step {
    std::size_t begin_from;  // extend: `at`
    std::size_t end_from;    // extend: `to`
    std::ptrdiff_t delta;
    bool extend;
  };
  std::vector<Step> steps_;
};

}  // namespace parvo::toml::detail
