// Small text helpers for values that reach the tools' files.
#pragma once

#include <string>
#include <string_view>

namespace parvo {

// Removes every trailing "/".
std::string_view trim_trailing_slashes(std::string_view text);

// True when the text holds a C0 or C1 control character or DEL (line breaks
// and tabs included).
bool has_control_chars(std::string_view text);

}  // namespace parvo
