/*
 * Refuses a value that holds any control byte (below 0x20, or 0x7F) or any byte listed in
 * `refused`.
 */
#include "core/shell_safe.hpp"

namespace parvo {

bool is_shell_safe(std::string_view value, std::string_view refused) {
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (refused.find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace parvo
