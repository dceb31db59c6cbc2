#include "config/text.hpp"

#include <array>

namespace parvo {
namespace {

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t i, char32_t* out) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  char32_t cp;
  if (c < 0x80) {
    *out = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 1, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 2, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 3, cp = c & 0x07;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    if (i + k >= s.size()) return 0;
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  *out = cp;
  return n + 1;
}

bool is_white(char32_t cp) {
  static constexpr std::array<char32_t, 8> others = {0x85,   0xA0,   0x1680, 0x2028,
                                                     0x2029, 0x202F, 0x205F, 0x3000};
  if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D)) return true;
  if (cp >= 0x2000 && cp <= 0x200A) return true;
  for (char32_t o : others) {
    if (o == cp) return true;
  }
  return false;
}

// The code point that ends at `end` (exclusive) and its length, or 0.
std::size_t last_length(std::string_view s, std::size_t end, char32_t* out) {
  for (std::size_t n = 1; n <= 4 && n <= end; ++n) {
    const std::size_t start = end - n;
    if (sequence_length(s, start, out) == n) return n;
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  char32_t cp = 0;
  while (!text.empty()) {
    const std::size_t n = sequence_length(text, 0, &cp);
    if (n == 0 || !is_white(cp)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    const std::size_t n = last_length(text, text.size(), &cp);
    if (n == 0 || !is_white(cp)) break;
    text.remove_suffix(n);
  }
  return text;
}

std::string_view trim_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

bool has_control_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t n = sequence_length(text, i, &cp);
    if (n == 0) {
      ++i;
      continue;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) return true;
    i += n;
  }
  return false;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t n = sequence_length(bytes, i, &cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace parvo
