// Keeps a tree's byte offsets true after its text was spliced.
#pragma once

#include <cstddef>

#include "config/toml/node.hpp"

namespace parvo::toml::detail {

// Moves by `delta` every offset in `node` that lies behind a splice: offsets
// where something starts when >= `begin_from`, offsets where something ends
// when >= `end_from`. An end that touches an insertion point stays put.
void shift_offsets(Node& node, std::size_t begin_from, std::size_t end_from, std::ptrdiff_t delta);

// Line ends at `at` move to `to` (a line feed was added to an unterminated last line).
void extend_line_ends(Node& node, std::size_t at, std::size_t to);

}  // namespace parvo::toml::detail
