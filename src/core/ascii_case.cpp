/*
 * Folds only the ASCII capitals A-Z to lower case, byte by byte, and compares two texts under that
 * folding; every other byte passes unchanged.
 */
#include "core/ascii_case.hpp"

#include <algorithm>

namespace parvo {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Lengths are compared first, so std::equal never reads past b; "Abc" and "aBC" are equal, "Ä"
  // and "ä" are not.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace parvo
