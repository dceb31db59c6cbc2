/*
 * Builds and starts the one-click repair for npm tools. repair_row maps a tool id to its package
 * and command, and repair_body writes batch lines that uninstall, reinstall from the mirror and
 * check with --version. run_tool_repair_action puts these behind the Node.js runtime setup and
 * runs the script with the tool's search path, after making the private downloads folder that the
 * setup downloads into.
 */
#include "lifecycle/repair_script.hpp"

#include "core/tool_path.hpp"
#include "lifecycle/batch_script.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/private_downloads.hpp"
#include "lifecycle/runtime_setup.hpp"
#include "lifecycle/tool_display_name.hpp"

namespace parvo {

std::optional<RepairRow> repair_row(std::string_view id) {
  if (id == "claude") return RepairRow{"@anthropic-ai/claude-code", "claude"};
  if (id == "codex") return RepairRow{"@openai/codex", "codex"};
  if (id == "gemini") return RepairRow{"@google/gemini-cli", "gemini"};
  if (id == "opencode") return RepairRow{"opencode-ai", "opencode"};
  if (id == "qwencode") return RepairRow{"@qwen-code/qwen-code", "qwen"};
  if (id == "openclaw") return RepairRow{"openclaw", "openclaw"};
  if (id == "codebuddy") return RepairRow{"@tencent-ai/codebuddy-code", "codebuddy"};
  if (id == "deepseekharness") return RepairRow{"@deepseek-ai/dsh", "dsh"};
  // Any other id has no row, and run_tool_repair_action refuses it.
  return std::nullopt;
}

std::string repair_body(std::string_view display_name, const RepairRow& row,
                        const DownloadSettings& settings) {
  const std::string name(display_name);
  const std::string& pkg = row.package;
  const std::string& cmd = row.command;
  std::string s;
  s += "echo   [1/3] 卸载损坏的 " + name + "...\r\n";
  s += "call npm uninstall -g " + pkg + "\r\n";
  s += "echo   [2/3] 重装完整平台包（国内镜像）...\r\n";
  s += "call npm i -g " + pkg + "@latest --include=optional --registry " + settings.npm_mirror +
       "\r\n";
  s += "echo   [3/3] 校验修复结果...\r\n";
  // FIXED is cleared first so that a value already in the console's environment cannot pass for
  // success.
  s += "set \"FIXED=\"\r\n";
  s += "call " + cmd + " --version >nul 2>nul && set FIXED=1\r\n";
  s += "if not defined FIXED (\r\n";
  s += "echo   国内镜像装出来仍异常，改用官方源重试（可能较慢，请耐心等待）...\r\n";
  s += "call npm uninstall -g " + pkg + "\r\n";
  // The retry drops --registry, so npm uses its own configured registry.
  s += "call npm i -g " + pkg + "@latest --include=optional\r\n";
  s += "call " + cmd + " --version >nul 2>nul && set FIXED=1\r\n";
  s += ")\r\n";
  s += "if defined FIXED ( echo   修复成功！" + name +
       " 已恢复正常。 ) else ( echo   [错误] 仍未修复，请截图本窗口发给管理员。 )\r\n";
  return s;
}

Result<bool> run_tool_repair_action(const std::string& tool_id) {
  const auto row = repair_row(tool_id);
  if (!row) return fail("该工具暂不支持一键修复");
  auto settings = download_settings();
  if (!settings) return fail("创建脚本失败: " + settings.error());
  const std::string name = tool_display_name(tool_id);
  // runtime_install_spec("node") always yields a value, so the dereference holds. The Node setup
  // runs ahead of the repair lines so that npm exists when they run.
  const std::string body = runtime_setup_fragment(*runtime_install_spec("node", *settings),
                                                  repair_body(name, *row, *settings));
  if (auto folder = make_private_downloads(); !folder) return fail(folder.error());
  // The reinstall and its check find npm and the tool where launch does.
  return run_batch_script("repair_" + tool_id, "Parvo - 修复 " + name, body,
                          tool_search_path(tool_id));
}

}  // namespace parvo
