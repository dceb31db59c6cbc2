// Small text helpers for values that reach the tools' files.
#pragma once

#include <string>
#include <string_view>

namespace parvo {

// Removes white space at both ends: ASCII blanks and the Unicode space
// characters (no-break, ideographic and the like) that pasted keys carry.
std::string_view trim(std::string_view text);

// Removes every trailing "/".
std::string_view trim_trailing_slashes(std::string_view text);

// True when the text holds a C0 or C1 control character or DEL (line breaks
// and tabs included).
bool has_control_chars(std::string_view text);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace parvo
