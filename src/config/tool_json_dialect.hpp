// What each tool's own reader accepts in its JSON settings beyond strict
// JSON, so that Parvo neither refuses nor calls broken a file the tool reads.
#pragma once

#include <string_view>

#include "config/json/syntax.hpp"

namespace parvo {

json::Dialect tool_json_dialect(std::string_view tool_id);

}  // namespace parvo
