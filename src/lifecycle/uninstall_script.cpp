#include "lifecycle/uninstall_script.hpp"

#include <utility>
#include <vector>

#include "lifecycle/batch_script.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/tool_display_name.hpp"

namespace parvo {
namespace {

// clang-format off
const std::vector<std::pair<std::string_view, std::string_view>>& uninstall_rows() {
  static const std::vector<std::pair<std::string_view, std::string_view>> rows = {
      {"claude",        "call npm uninstall -g @anthropic-ai/claude-code"},
      {"codex",         "call npm uninstall -g @openai/codex"},
      {"gemini",        "call npm uninstall -g @google/gemini-cli"},
      {"opencode",      "call npm uninstall -g opencode-ai"},
      {"qwencode",      "call npm uninstall -g @qwen-code/qwen-code"},
      {"openclaw",      "call npm uninstall -g openclaw"},
      {"codebuddy",     "call npm uninstall -g @tencent-ai/codebuddy-code"},
      {"hermes",        "hermes uninstall --yes"},
      {"nanobot",       "(py -m pip uninstall -y nanobot-ai 2>nul) || python -m pip uninstall -y nanobot-ai"},
      {"zeroclaw",      "rmdir /s /q \"%LOCALAPPDATA%\\Programs\\zeroclaw\""},
      {"picoclaw",      "del /q \"%USERPROFILE%\\go\\bin\\picoclaw.exe\""},
      {"claudedesktop", "winget uninstall -e --id Anthropic.Claude"},
      // Only the application's own package, not every package whose name
      // happens to contain "Codex".
      {"codexdesktop",  "powershell -NoProfile -Command \"Get-AppxPackage -Name 'OpenAI.Codex' | Remove-AppxPackage\""},
      {"workbuddy",     "winget uninstall WorkBuddy"},
      {"clawx",         "winget uninstall ClawX"},
      {"cursor",        "winget uninstall -e --id Anysphere.Cursor"},
      {"vscode",        "winget uninstall -e --id Microsoft.VisualStudioCode"},
      {"windsurf",      "winget uninstall -e --id Codeium.Windsurf"},
      {"trae",          "winget uninstall -e --id ByteDance.Trae"},
      {"traecn",        "winget uninstall -e --id ByteDance.Trae.CN"},
      {"qoder",         "winget uninstall -e --id Alibaba.Qoder"},
  };
  return rows;
}
// clang-format on

}  // namespace

std::optional<std::string> uninstall_command(std::string_view tool_id) {
  for (const auto& [id, command] : uninstall_rows()) {
    if (id == tool_id) return std::string(command);
  }
  return std::nullopt;
}

std::string uninstall_body(std::string_view display_name, std::string_view command) {
  const std::string name(display_name);
  std::string s;
  s += "echo   正在卸载：" + name + "\r\n";
  s += "echo   只移除该工具本身，不会动 Node/Python/Go 等运行环境\r\n";
  s += std::string(kBanner) + "\r\n";
  s += "echo.\r\n";
  s += std::string(command) + "\r\n";
  s += "echo.\r\n";
  s += "echo   " + name + " 卸载流程结束。\r\n";
  return s;
}

Result<bool> uninstall_tool(const std::string& tool_id) {
  const auto command = uninstall_command(tool_id);
  if (!command) return fail("该工具暂不支持一键卸载");
  const std::string name = tool_display_name(tool_id);
  return run_batch_script("uninstall_" + tool_id, "Parvo - 卸载 " + name,
                          uninstall_body(name, *command));
}

}  // namespace parvo
