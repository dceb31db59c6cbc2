// Letter case of ASCII letters only: file extensions, variable names and
// keywords compare this way, whatever the bytes around them hold.
#pragma once

#include <string>
#include <string_view>

namespace parvo {

// The text with A-Z turned into a-z; every other byte as it was.
std::string ascii_lower(std::string_view text);

// Equal but for the letter case of ASCII letters.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace parvo
