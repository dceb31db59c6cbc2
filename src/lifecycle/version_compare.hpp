// Comparing dotted version numbers as the update check does.
#pragma once

#include <string_view>

namespace parvo {

// True when `a` is newer than `b`. Leading lower-case "v"s are dropped;
// parts are compared as numbers, a missing or unreadable part counting as 0.
bool version_is_newer(std::string_view a, std::string_view b);

}  // namespace parvo
