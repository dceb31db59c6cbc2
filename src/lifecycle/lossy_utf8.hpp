// Console output as UTF-8 text, invalid bytes replaced.
#pragma once

#include <string>
#include <string_view>

namespace parvo {

// Each invalid byte sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace parvo
