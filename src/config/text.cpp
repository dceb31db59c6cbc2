/*
 * Byte-level checks on UTF-8 text: stripping trailing slashes, and finding control characters,
 * including the two-byte C1 range and U+2028/U+2029, without decoding the text.
 */
#include "config/text.hpp"

namespace parvo {

std::string_view trim_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

bool has_control_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // At the end of the text next is 0, which matches neither check below, so a trailing lone 0xC2
    // or 0xE2 byte is not flagged.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) return true;  // C1 controls
    // The Unicode line and paragraph separators.
    if (c == 0xE2 && next == 0x80 && i + 2 < text.size() &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      return true;
    }
  }
  return false;
}

}  // namespace parvo
