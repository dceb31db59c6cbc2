/*
 * Turns raw console bytes into UTF-8 text: each well-formed sequence is kept as it is, and
 * anything else is replaced by U+FFFD, one byte at a time.
 */
#include "lifecycle/lossy_utf8.hpp"

#include "core/process.hpp"

namespace parvo {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t n = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (n != 0 && i + n <= bytes.size() && is_utf8(bytes.substr(i, n))) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      // One bad byte gives one replacement. If is_utf8 rejects C3 41, the C3 becomes U+FFFD and
      // the 41 is then read on its own as "A".
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace parvo
