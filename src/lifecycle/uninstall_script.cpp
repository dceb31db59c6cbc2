#include "lifecycle/uninstall_script.hpp"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "core/catalog.hpp"
#include "core/locate.hpp"
#include "core/tool_path.hpp"
#include "lifecycle/batch_script.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/tool_display_name.hpp"

namespace parvo {
namespace {

// An uninstaller waits for its user now and then (winget, a vendor's own
// dialog); past this the command answers and detection tells the rest.
constexpr auto kUninstallLimit = std::chrono::minutes(30);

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
  s += reported_command(command, "  " + name + " 卸载流程结束。",
                        "  [错误] " + name + " 卸载失败：卸载命令找不到或执行出错，工具仍保留。");
  return s;
}

Result<bool> uninstall_tool(const std::string& tool_id) {
  const auto command = uninstall_command(tool_id);
  if (!command) return fail("该工具暂不支持一键卸载");
  const std::string name = tool_display_name(tool_id);
  const auto path = script_file("uninstall_" + tool_id, ".bat");
  auto held = hold_script(path);
  if (auto w = write_batch_script(path, "Parvo - 卸载 " + name, uninstall_body(name, *command));
      !w) {
    return fail(w.error());
  }
  // The uninstaller of a tool runs where its console would find it: one in
  // a Python's Scripts folder or the mirror Node.js is on no other PATH.
  auto outcome = run_console_script_to_outcome(path, tool_search_path(tool_id), kUninstallLimit);
  if (!outcome) return fail("启动失败: " + outcome.error());
  switch (*outcome) {
    case ScriptOutcome::failed:
      return fail(name + " 卸载失败：卸载命令找不到或执行出错，详见卸载窗口");
    case ScriptOutcome::closed:
      return fail("卸载窗口在卸载完成前已关闭");
    case ScriptOutcome::still_running:
      return true;
    case ScriptOutcome::ok:
      break;
  }
  // What detection finds now is what the page will show.
  const auto row = find_tool(tool_catalog(), tool_id);
  if (row && locate_tool(*row).found) return fail("卸载命令已运行，但仍检测到 " + name);
  return true;
}

}  // namespace parvo
