/*
 * Decides whether one dotted version string is newer than another: parts strips spaces and leading
 * 'v's and splits on dots, part_value reads each piece as a number, and version_is_newer compares
 * the two lists position by position.
 */
#include "lifecycle/version_compare.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/utf8_text.hpp"

namespace parvo {
namespace {

// A decimal unsigned 64-bit number with an optional "+"; 0 when it is not one.
std::uint64_t part_value(std::string_view part) {
  part = trim_space(part);
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t n = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Refuses a digit that would push n*10+digit past the maximum, so an overflowing part reads as
    // 0 rather than wrapping.
    if (n > (max - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

std::vector<std::uint64_t> parts(std::string_view version) {
  version = trim_space(version);
  while (version.starts_with('v')) version.remove_prefix(1);
  std::vector<std::uint64_t> out;
  // Each dot ends a piece, so "1..2" gives {1,0,2} and an empty string gives {0}.
  for (;;) {
    const auto dot = version.find('.');
    out.push_back(part_value(version.substr(0, dot)));
    if (dot == std::string_view::npos) return out;
    version.remove_prefix(dot + 1);
  }
}

}  // namespace

bool version_is_newer(std::string_view a, std::string_view b) {
  const auto pa = parts(a);
  const auto pb = parts(b);
  // Missing parts count as 0, so "1.2" and "1.2.0" are equal and neither is newer, while "1.10"
  // beats "1.9" because 10 > 9.
  const std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = i < pa.size() ? pa[i] : 0;
    const std::uint64_t y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace parvo
