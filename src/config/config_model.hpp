// The model that a tool's configuration file names, read in the tool's own
// format. Never fails: anything missing, malformed or of another kind gives
// nothing, and the caller falls back to the catalogue's default model.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parvo {

std::optional<std::string> model_in_config(std::string_view tool_id, std::string_view text);

}  // namespace parvo
