// How deep a document read from outside may nest. Far above any real
// configuration, and low enough that the recursive walks after parsing
// (masking, merging, printing) stay well inside a 1 MiB stack.
#pragma once

namespace parvo {

inline constexpr int kMaxNesting = 512;

}  // namespace parvo
