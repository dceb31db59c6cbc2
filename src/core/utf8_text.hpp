// UTF-8 text handling shared by the probes and the parsers of program output:
// lossy decoding, Unicode white space, character-counted prefixes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace parvo {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Without leading and trailing Unicode white space.
std::string_view trim_space(std::string_view text);

// The pieces between runs of Unicode white space, empty pieces left out.
std::vector<std::string_view> split_space(std::string_view text);

// True when the text holds Unicode white space, a control character (C0,
// DEL, C1) or a byte that is not well-formed UTF-8.
bool has_space_or_control(std::string_view text);

// Appends one code point, encoded as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// The first `count` characters (not bytes) of a UTF-8 text.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace parvo
