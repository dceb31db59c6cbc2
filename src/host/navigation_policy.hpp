// Which addresses the window itself may load.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parvo::host {

enum class Navigation { load, open_outside, refuse };

// Only the application's own pages load in the window: a link followed in
// the page, or a file dropped on it, would replace the page with one that
// has no way back. Other web addresses go to the link opener; anything else
// (file:, data:, javascript:, about:) is refused.
Navigation decide_navigation(std::string_view uri, const std::vector<std::string>& trusted_origins);

}  // namespace parvo::host
