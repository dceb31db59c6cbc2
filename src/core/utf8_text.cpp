/*
 * Walks UTF-8 through decode_at, which accepts only well-formed sequences: no overlong forms, no
 * surrogates, nothing past U+10FFFF. The lossy decoder, trimming, splitting, the control check and
 * the character-counted prefix all step forward through text with it. space_before reads backwards
 * to find a white-space character that ends at a given offset, which lets trimming work from the
 * end. append_utf8 goes the other way and encodes one code point.
 */
#include "core/utf8_text.hpp"

#include <optional>
#include <utility>

namespace parvo {
namespace {

// A decoded code point and the number of bytes (1 to 4) its sequence took.
struct CodePoint {
  char32_t value;
  std::size_t length;
};

// The well-formed sequence at `i`, or nothing. `valid_prefix` receives how
// many bytes of a broken sequence still looked right (at least 1).
std::optional<CodePoint> decode_at(std::string_view s, std::size_t i, std::size_t* valid_prefix) {
  const auto c = static_cast<unsigned char>(s[i]);
  *valid_prefix = 1;
  if (c < 0x80) return CodePoint{c, 1};
  std::size_t n;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F;
    // E0 80..9F would encode below U+0800, an overlong form, so the second byte must be A0 or
    // more.
    if (c == 0xE0) lo = 0xA0;
    // ED A0..BF would encode the surrogates U+D800..U+DFFF, so the second byte stops at 9F.
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07;
    // F0 80..8F would be overlong (below U+10000); F4 90 and above would pass U+10FFFF.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // C0 and C1 (overlong two-byte leads), F5..FF and a stray continuation byte all fail here with
    // a valid prefix of 1.
    return std::nullopt;
  }
  for (std::size_t k = 1; k < n; ++k) {
    // A sequence cut off by the end of the text fails; valid_prefix then counts the bytes that
    // matched, e.g. a trailing "E2 82" gives 2.
    if (i + k >= s.size()) return std::nullopt;
    const auto d = static_cast<unsigned char>(s[i + k]);
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (d < min || d > max) return std::nullopt;
    cp = (cp << 6) | (d & 0x3F);
    *valid_prefix = k + 1;
  }
  return CodePoint{cp, n};
}

// The code points of Unicode's White_Space property, from tab..carriage return through U+3000.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the white-space character at `i`, or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  std::size_t prefix;
  auto cp = decode_at(s, i, &prefix);
  return cp && is_space(cp->value) ? cp->length : 0;
}

// Length of the white-space character that ends at `end`, or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  // Steps back over up to three continuation bytes to a lead byte. The sequence decoded there must
  // end exactly at `end`, e.g. NBSP "C2 A0" gives 2. Four continuation bytes in a row give 0.
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    const auto c = static_cast<unsigned char>(s[end - len]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte: look further back
    std::size_t prefix;
    auto cp = decode_at(s, end - len, &prefix);
    return cp && cp->length == len && is_space(cp->value) ? len : 0;
  }
  return 0;
}

}  // namespace

// Good sequences are copied unchanged. A broken one becomes a single U+FFFD covering its valid
// prefix, so "E2 82 41" gives U+FFFD then "A".
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t prefix;
    if (auto cp = decode_at(bytes, i, &prefix)) {
      out.append(bytes.substr(i, cp->length));
      i += cp->length;
    } else {
      out += "\xEF\xBF\xBD";
      i += prefix;
    }
  }
  return out;
}

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  // Leading white space is removed one whole character at a time. A malformed byte stops the loop
  // because it never decodes as a space.
  while (begin < end) {
    const std::size_t n = space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  // The loop stops at begin, so a text made only of white space comes back empty.
  while (end > begin) {
    const std::size_t n = space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0, piece = 0;
  // Stepping one byte at a time is enough: a continuation byte never decodes, so a space is only
  // matched at the start of a character.
  while (i < text.size()) {
    if (const std::size_t n = space_at(text, i); n > 0) {
      if (i > piece) out.push_back(text.substr(piece, i - piece));
      i += n;
      piece = i;
    } else {
      ++i;
    }
  }
  if (i > piece) out.push_back(text.substr(piece, i - piece));
  return out;
}

bool has_space_or_control(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t prefix;
    auto cp = decode_at(text, i, &prefix);
    if (!cp) return true;
    const char32_t c = cp->value;
    // C0 controls (below 0x20), DEL (0x7F) and C1 (0x80..0x9F) all count, and so does any
    // malformed byte.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_space(c)) return true;
    i += cp->length;
  }
  return false;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t chars = 0; chars < count && i < text.size(); ++chars) {
    std::size_t prefix;
    auto cp = decode_at(text, i, &prefix);
    // A broken sequence counts as one character spanning its valid prefix, the same span
    // utf8_lossy turns into one U+FFFD; e.g. count 2 on "héllo" gives the 3 bytes of "hé".
    i += cp ? cp->length : prefix;
  }
  return text.substr(0, i);
}

// The encoded form is chosen by range, e.g. U+00E9 is below 0x800, so it becomes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Four bytes for U+10000 and above; the lead byte keeps the top three bits.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace parvo
