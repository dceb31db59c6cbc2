// One writer per tool: each points the tool's own configuration at a base URL
// with a key and a model, and answers success or one error text.
#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"

namespace parvo {

struct WriterInput {
  std::string base_url;             // as resolved; a relay endpoint keeps its "/v1"
  std::string key;                  // trimmed, no control characters
  std::string model;                // trimmed, no control characters
  std::vector<std::string> models;  // extra models, Claude desktop only
};

using WriteResult = Result<void>;

WriteResult write_claude_code_config(const WriterInput& in);
WriteResult write_codex_config(const WriterInput& in);
WriteResult write_claude_desktop_config(const WriterInput& in);
WriteResult write_nanobot_config(const WriterInput& in);
WriteResult write_openclaw_config(const WriterInput& in);
WriteResult write_opencode_config(const WriterInput& in);
WriteResult write_picoclaw_config(const WriterInput& in);
WriteResult write_deepseek_harness_config(const WriterInput& in);
WriteResult write_codebuddy_config(const WriterInput& in);
WriteResult write_gemini_config(const WriterInput& in);
WriteResult write_qwen_config(const WriterInput& in);
WriteResult write_aider_config(const WriterInput& in);
WriteResult write_zeroclaw_config(const WriterInput& in);
WriteResult write_hermes_config(const WriterInput& in);

// The part of the model after its last "/" (the whole model without one);
// "模型名称无效: {}" when nothing follows the last "/".
Result<std::string> model_id(const std::string& model);

}  // namespace parvo
