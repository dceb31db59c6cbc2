#include "config/tool_json_dialect.hpp"

namespace parvo {

json::Dialect tool_json_dialect(std::string_view tool_id) {
  // Claude Code skips a byte-order mark and refuses comments. Gemini CLI
  // and Qwen Code strip comments, then parse strict JSON: a trailing comma
  // stops them; Qwen Code drops a leading mark first, Gemini CLI does not.
  // OpenCode reads JSONC (comments, trailing commas) and skips a mark;
  // OpenClaw falls back to JSON5, which takes a mark as a blank.
  if (tool_id == "claude") return {.bom = true};
  if (tool_id == "gemini") return {.comments = true};
  if (tool_id == "qwencode") return {.bom = true, .comments = true};
  if (tool_id == "opencode") return {.bom = true, .comments = true, .trailing_commas = true};
  if (tool_id == "openclaw") return {.bom = true, .json5 = true};
  return {};
}

}  // namespace parvo
