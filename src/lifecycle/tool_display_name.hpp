// The name a tool goes by in scripts and messages.
#pragma once

#include <string>
#include <string_view>

namespace parvo {

// The catalogue name of the id, else the id itself ("aider" stays "aider").
std::string tool_display_name(std::string_view tool_id);

}  // namespace parvo
