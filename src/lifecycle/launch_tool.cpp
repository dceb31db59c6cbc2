/*
 * Starts a catalog tool in the way its kind needs. launch_tool looks the id up in the catalog,
 * sends the two desktop apps to PowerShell, opens IDE and Desktop entries by their located path
 * through the app's open callback, and starts every other tool in a new cmd console built by
 * console_child. That console takes its command line from console_command and gets its own search
 * path, plus, for Claude, variables read from its settings. The deepseekharness console also has
 * its local page opened after a pause.
 */
#include "lifecycle/launch_tool.hpp"

#include <array>
#include <chrono>
#include <thread>

#include "config/claude_roles.hpp"
#include "core/catalog.hpp"
#include "core/config_paths.hpp"
#include "core/json.hpp"
#include "core/json_parse.hpp"
#include "core/locate.hpp"
#include "core/process.hpp"
#include "core/shell_safe.hpp"
#include "core/tool_path.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"
#include "core/version_probe.hpp"
#include "lifecycle/claude_desktop_script.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/override_env_vars.hpp"

namespace parvo {
namespace {

// The Claude settings' env entries copied into the console, in this order, when present as
// strings.
constexpr std::array<const char*, 16> kClaudeLaunchNames = {
    "ANTHROPIC_BASE_URL",
    "ANTHROPIC_AUTH_TOKEN",
    "ANTHROPIC_DEFAULT_OPUS_MODEL",
    "ANTHROPIC_DEFAULT_SONNET_MODEL",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL",
    "ANTHROPIC_DEFAULT_FABLE_MODEL",
    "ANTHROPIC_DEFAULT_OPUS_MODEL_NAME",
    "ANTHROPIC_DEFAULT_SONNET_MODEL_NAME",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL_NAME",
    "ANTHROPIC_DEFAULT_FABLE_MODEL_NAME",
    "CLAUDE_CODE_SUBAGENT_MODEL",
    "CLAUDE_CODE_USE_1M_CONTEXT_WINDOW",
    "DISABLE_AUTOUPDATER",
    "ENABLE_TOOL_SEARCH",
    "CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS",
    "CLAUDE_CODE_USER_AGENT",
};

// Starts the first Start-menu app whose name contains "Codex" or whose id starts with
// "OpenAI.Codex", and exits 1 when none matches.
constexpr const char* kCodexDesktopCommand =
    "$a=(Get-StartApps | Where-Object { $_.Name -like '*Codex*' -or $_.AppID -like "
    "'OpenAI.Codex*' } | Select-Object -First 1).AppID; if ($a) { Start-Process "
    "\"shell:AppsFolder\\$a\" } else { exit 1 }";

constexpr const char* kHarnessPage = "http://127.0.0.1:3080";

// Any failure, whether a missing path, an unreadable file or text that does not parse, collapses
// to nullopt.
std::optional<Json> read_json(const Result<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  auto text = read_text_file(*path);
  if (!text) return std::nullopt;
  auto j = parse_json(*text);
  if (!j) return std::nullopt;
  return std::move(*j);
}

Result<bool> launch_claude_desktop() {
  os::ChildSpec spec;
  spec.program = "powershell";
  spec.args = {"-NoProfile", "-Command", claude_desktop_launch_script()};
  spec.flags = os::kNoWindow;
  // PowerShell runs until it is done: the launch waits for it like a dialog.
  auto run = os::run_captured(spec, os::kNoLimit);
  if (!run) return fail("启动失败: " + run.error().message);
  // Success means exit code 0. Otherwise the error output, converted from the OEM code page and
  // trimmed, becomes the message.
  if (run->exit_code == 0) return true;
  return fail(std::string(trim_space(os::oem_to_utf8(run->err))));
}

Result<bool> launch_codex_desktop() {
  os::ChildSpec spec;
  spec.program = "powershell";
  spec.args = {"-NoProfile", "-Command", kCodexDesktopCommand};
  // The inherited PATH goes through safe_path before PowerShell sees it; a missing PATH becomes an
  // empty string.
  spec.env.emplace_back("PATH", safe_path(os::get_env("PATH").value_or("")));
  spec.flags = os::kNoWindow;
  auto run = os::run_captured(spec, os::kNoLimit);
  if (!run) return fail("启动失败: " + run.error().message);
  // Any non-zero exit, including the script's exit 1, is reported as Codex not being installed.
  if (run->exit_code != 0) return fail("未检测到 Codex 桌面端，请先安装");
  return true;
}

void open_harness_page(const decltype(AppHandle::open)& open) {
  // Runs on its own thread: it waits three seconds, then opens the page if an open callback
  // exists, ignoring the result.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  if (open) (void)open(kHarnessPage);
}

}  // namespace

std::string codebuddy_launch_command() {
  auto home = home_dir();
  // Every failed step, from no home directory to an unusable first model, falls back to a bare
  // "codebuddy".
  if (!home) return "codebuddy";
  auto doc = read_json(*home / ".codebuddy" / "models.json");
  if (!doc || !doc->is_object()) return "codebuddy";
  auto models = doc->find("models");
  if (models == doc->end() || !models->is_array() || models->empty()) return "codebuddy";
  // Only the first model counts: an id such as "glm-4" gives "codebuddy --model glm-4".
  const Json& first = models->front();
  if (!first.is_object() || !first.contains("id") || !first["id"].is_string()) return "codebuddy";
  const std::string id = first["id"].get<std::string>();
  // An id beginning with "-" would be taken as an option of its own.
  if (id.empty() || id.starts_with('-') || has_space_or_control(id) ||
      !is_shell_safe(id, kCmdSpecial)) {
    return "codebuddy";
  }
  return "codebuddy --model " + id;
}

std::string console_command(std::string_view id) {
  if (id == "hermes") return "hermes chat --cli";
  if (id == "openclaw") return "openclaw chat";
  if (id == "deepseekharness") return "dsh --profile web";
  if (id == "codebuddy") return codebuddy_launch_command();
  // Other ids use tool_command_name, and an empty command when it returns nothing.
  return tool_command_name(id).value_or("");
}

std::vector<std::pair<std::string, std::string>> claude_launch_variables() {
  std::vector<std::pair<std::string, std::string>> out;
  auto doc = read_json(config_path("claude"));
  if (!doc || !doc->is_object()) return out;
  const Json* env = nullptr;
  if (auto it = doc->find("env"); it != doc->end() && it->is_object()) env = &*it;
  if (env != nullptr) {
    // Only names in kClaudeLaunchNames with string values are copied; other env keys and
    // non-string values are dropped.
    for (const char* name : kClaudeLaunchNames) {
      if (auto v = env->find(name); v != env->end() && v->is_string()) {
        out.emplace_back(name, v->get<std::string>());
      }
    }
  }
  auto model_from = [](const Json& obj, const char* key) -> std::optional<std::string> {
    auto v = obj.find(key);
    // A value that is_role_alias accepts is skipped, like a missing or non-string one.
    if (v == obj.end() || !v->is_string() || is_role_alias(v->get<std::string>())) {
      return std::nullopt;
    }
    return v->get<std::string>();
  };
  std::optional<std::string> model;
  // env.ANTHROPIC_MODEL is preferred. The top-level "model" is used only when the env value yields
  // nothing, and the chosen model is appended last.
  if (env != nullptr) model = model_from(*env, "ANTHROPIC_MODEL");
  if (!model) model = model_from(*doc, "model");
  if (model) out.emplace_back("ANTHROPIC_MODEL", *model);
  return out;
}

os::ChildSpec console_child(std::string_view id) {
  os::ChildSpec spec;
  spec.program = "cmd";
  // /K keeps the console open after the command ends, so its output stays visible.
  spec.args = {"/K", console_command(id)};
  spec.flags = os::kNewConsole;
  if (auto home = home_dir()) spec.cwd = to_utf8(*home);
  // The copy the card shows, found first: with a tool both native and from
  // npm, the console runs the one whose version the card names.
  spec.env.emplace_back("PATH", tool_search_path(id));
  // The tool's own variable names are added without values.
  for (auto& name : tool_env_var_names(id)) spec.env.emplace_back(std::move(name), std::nullopt);
  if (id == "claude") {
    for (auto& [name, value] : claude_launch_variables()) spec.env.emplace_back(name, value);
  }
  return spec;
}

Result<bool> launch_tool(const AppHandle& app, const std::string& tool_id) {
  const auto row = find_tool(tool_catalog(), tool_id);
  if (!row) return fail("不支持的工具");
  if (row->id == "claudedesktop") return launch_claude_desktop();
  if (row->id == "codexdesktop") return launch_codex_desktop();
  // IDE and Desktop entries are opened by their located path instead of in a console.
  if (row->category == "IDE" || row->category == "Desktop") {
    const auto where = locate_tool(*row);
    if (!where.found) return fail("未检测到安装，请先安装");
    if (!app.open) return fail("打开失败: 没有可用的打开方式");
    if (auto opened = app.open(where.path); !opened) return fail("打开失败: " + opened.error());
    return true;
  }
  // Console tools need a catalog command, even though the console runs console_command's text.
  if (row->command.empty()) return fail("该工具无法直接启动");
  if (auto started = os::spawn_detached(console_child(tool_id)); !started) {
    return fail("启动失败: " + started.error());
  }
  if (tool_id == "deepseekharness") {
    // The console is up already; a page thread that cannot start is not a
    // failed launch.
    try {
      std::thread(open_harness_page, app.open).detach();
    } catch (const std::system_error&) {
    }
  }
  return true;
}

}  // namespace parvo
