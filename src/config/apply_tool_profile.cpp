// The apply_tool_profile command: checks key and model, picks the base URL
// and hands both to the tool's writer.
#include <map>

#include "config/config_commands.hpp"
#include "config/endpoints.hpp"
#include "config/text.hpp"
#include "config/tool_writers.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

using Writer = WriteResult (*)(const WriterInput&);

const std::map<std::string, Writer, std::less<>>& writers() {
  static const std::map<std::string, Writer, std::less<>> table = {
      {"claude", write_claude_code_config},
      {"codex", write_codex_config},
      {"codexdesktop", write_codex_config},
      {"claudedesktop", write_claude_desktop_config},
      {"nanobot", write_nanobot_config},
      {"openclaw", write_openclaw_config},
      {"opencode", write_opencode_config},
      {"picoclaw", write_picoclaw_config},
      {"deepseekharness", write_deepseek_harness_config},
      {"codebuddy", write_codebuddy_config},
      {"workbuddy", write_codebuddy_config},
      {"gemini", write_gemini_config},
      {"qwencode", write_qwen_config},
      {"aider", write_aider_config},
      {"zeroclaw", write_zeroclaw_config},
      {"hermes", write_hermes_config},
  };
  return table;
}

}  // namespace

Result<bool> apply_tool_profile(const std::string& tool_id, const std::string& key,
                                const std::string& model, const std::optional<std::string>& route,
                                const std::optional<std::string>& relay_base,
                                const std::optional<std::vector<std::string>>& models) {
  WriterInput in;
  in.key = std::string(trim_space(key));
  if (in.key.empty()) return fail("密钥不能为空");
  in.model = std::string(trim_space(model));
  if (in.model.empty()) return fail("模型不能为空");
  // A line break in a value would add lines to .env and YAML files.
  if (has_control_chars(in.key)) return fail("密钥不能包含换行或控制字符");
  if (has_control_chars(in.model)) return fail("模型不能包含换行或控制字符");
  // A tool's command line takes the model (or its id after "vendor/") after
  // "--model" or a config key: a leading "-" would be read as an option.
  if (in.model.starts_with('-') || in.model.substr(in.model.rfind('/') + 1).starts_with('-')) {
    return fail("模型名称不能以 - 开头");
  }

  if (route && *route == "official") {
    auto official = official_endpoint(tool_id);
    if (!official) return fail("该工具没有官方接口");
    in.base_url = *official;
  } else {
    in.base_url = resolve_relay_base(relay_base);
  }

  const auto it = writers().find(tool_id);
  if (it == writers().end()) return fail("不支持的工具");
  if (models) in.models = *models;
  if (auto written = it->second(in); !written) return fail(written.error());
  return true;
}

}  // namespace parvo
