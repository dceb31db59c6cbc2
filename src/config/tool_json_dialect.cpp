#include "config/tool_json_dialect.hpp"

namespace parvo {

json::Dialect tool_json_dialect(std::string_view tool_id) {
  // Claude Code skips a byte-order mark and refuses comments; Gemini CLI,
  // Qwen Code and OpenCode read comments and trailing commas, but no mark.
  if (tool_id == "claude") return {.bom = true, .comments = false};
  if (tool_id == "gemini" || tool_id == "qwencode" || tool_id == "opencode") {
    return {.bom = false, .comments = true};
  }
  return {};
}

}  // namespace parvo
