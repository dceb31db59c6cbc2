/*
 * Builds the fixed tables of managed tools and runtimes that other code searches by id. Each entry
 * lists path templates with %VAR% placeholders and "*" wildcards where its program may be
 * installed, in the order they should be tried. Both functions build new vectors on every call, so
 * callers may change their copy freely. find_tool scans a table that the caller passes in rather
 * than building one itself.
 */
#include "core/catalog.hpp"

namespace parvo {
namespace {
// Folder prefix shared by the script launchers of the Node-based command-line entries; node()
// appends a file name to it.
constexpr const char* kNode = "%LOCALAPPDATA%/parvo-node/node-v22.20.0-win-x64/";
std::string node(const char* file) {
  return std::string(kNode) + file;
}
}  // namespace

// The wildcard after "Python3" lets one template cover every Python 3 minor version, for both the
// per-user install folder and the pip user folder.
std::vector<std::string> other_python_scripts(std::string_view file) {
  const std::string name(file);
  return {"%LOCALAPPDATA%/Programs/Python/Python3*/Scripts/" + name,
          "%APPDATA%/Python/Python3*/Scripts/" + name};
}

// Fields in order: id, display name, category, default model, command name and candidate paths.
// Desktop entries leave the command empty, and one desktop entry has no candidate paths at all.
std::vector<ToolEntry> tool_catalog() {
  // clang-format off
  std::vector<ToolEntry> tools = {
    {"claude", "Claude Code", "CLI Code", "anthropic/claude-sonnet-4.6", "claude",
     {node("claude.cmd"), "%USERPROFILE%/.local/bin/claude.exe", "%APPDATA%/npm/claude.cmd", "%USERPROFILE%/.bun/bin/claude.exe", "%LOCALAPPDATA%/Microsoft/WinGet/Links/claude.exe", "%LOCALAPPDATA%/pnpm/claude.exe"}},
    {"codex", "Codex CLI", "CLI Code", "openai/gpt-5.5", "codex",
     {node("codex.cmd"), "%APPDATA%/npm/codex.cmd", "%USERPROFILE%/scoop/shims/codex.exe", "%USERPROFILE%/.bun/bin/codex.exe", "%USERPROFILE%/.local/bin/codex.exe", "%LOCALAPPDATA%/pnpm/codex.exe"}},
    {"gemini", "Gemini CLI", "CLI Code", "google/gemini-3.5-flash", "gemini",
     {node("gemini.cmd"), "%APPDATA%/npm/gemini.cmd", "%USERPROFILE%/.local/bin/gemini.exe", "%USERPROFILE%/.bun/bin/gemini.exe", "%LOCALAPPDATA%/pnpm/gemini.exe", "%USERPROFILE%/scoop/shims/gemini.exe"}},
    {"opencode", "OpenCode", "CLI Code", "openai/gpt-5.5", "opencode",
     {node("opencode.cmd"), "%APPDATA%/npm/opencode.cmd", "%LOCALAPPDATA%/Programs/opencode/opencode.exe", "%USERPROFILE%/scoop/shims/opencode.exe", "%USERPROFILE%/.bun/bin/opencode.exe", "%USERPROFILE%/.opencode/bin/opencode.exe", "%LOCALAPPDATA%/pnpm/opencode.exe"}},
    {"qwencode", "Qwen Code", "CLI Code", "openai/gpt-5.5", "qwen",
     {node("qwen.cmd"), "%APPDATA%/npm/qwen.cmd", "%USERPROFILE%/.local/bin/qwen.exe", "%USERPROFILE%/.bun/bin/qwen.exe", "%LOCALAPPDATA%/pnpm/qwen.exe", "%USERPROFILE%/scoop/shims/qwen.exe"}},
    {"openclaw", "OpenClaw", "Agents", "anthropic/claude-sonnet-4.6", "openclaw",
     {node("openclaw.cmd"), "%APPDATA%/npm/openclaw.cmd", "%LOCALAPPDATA%/OpenClaw/bin/openclaw.exe", "%USERPROFILE%/scoop/shims/openclaw.exe", "%LOCALAPPDATA%/pnpm/openclaw.exe", "%USERPROFILE%/.local/bin/openclaw.exe"}},
    {"zeroclaw", "ZeroClaw", "Agents", "openai/gpt-5.5", "zeroclaw",
     {"%LOCALAPPDATA%/Programs/zeroclaw/zeroclaw.exe", "%USERPROFILE%/.cargo/bin/zeroclaw.exe", "%USERPROFILE%/.local/bin/zeroclaw.exe"}},
    {"picoclaw", "PicoClaw", "Agents", "openai/gpt-5.5", "picoclaw",
     {"%USERPROFILE%/go/bin/picoclaw.exe", "%USERPROFILE%/.local/bin/picoclaw.exe", "%LOCALAPPDATA%/picoclaw/picoclaw.exe"}},
    {"nanobot", "Nanobot", "Agents", "openai/gpt-5.5", "nanobot",
     {"%APPDATA%/Python/Scripts/nanobot.exe", "%USERPROFILE%/.local/bin/nanobot.exe", "%LOCALAPPDATA%/Programs/Python/Python312/Scripts/nanobot.exe", "%LOCALAPPDATA%/Programs/Python/Python311/Scripts/nanobot.exe"}},
    {"hermes", "Hermes Agent", "Agents", "openai/gpt-5.5", "hermes",
     {"%APPDATA%/Python/Scripts/hermes.exe", "%USERPROFILE%/.local/bin/hermes.exe", "%LOCALAPPDATA%/Programs/Python/Python312/Scripts/hermes.exe", "%LOCALAPPDATA%/Programs/Python/Python311/Scripts/hermes.exe"}},
    {"claudedesktop", "Claude 桌面端", "Desktop", "claude-sonnet-4-6", "",
     {"%LOCALAPPDATA%/AnthropicClaude/app-2.26454.2/claude.exe", "%LOCALAPPDATA%/AnthropicClaude/app-*/claude.exe", "%LOCALAPPDATA%/AnthropicClaude/claude.exe", "%LOCALAPPDATA%/Programs/Claude/Claude.exe"}},
    {"codexdesktop", "Codex (ChatGPT)", "Desktop", "gpt-5.5", "", {}},
    {"cursor", "Cursor", "IDE", "", "cursor", {"%LOCALAPPDATA%/Programs/cursor/Cursor.exe"}},
    {"vscode", "VS Code", "IDE", "", "code",
     {"%LOCALAPPDATA%/Programs/Microsoft VS Code/Code.exe", "%PROGRAMFILES%/Microsoft VS Code/Code.exe"}},
    {"windsurf", "Windsurf", "IDE", "", "windsurf", {"%LOCALAPPDATA%/Programs/Windsurf/Windsurf.exe"}},
    {"trae", "Trae", "IDE", "", "trae", {"%LOCALAPPDATA%/Programs/Trae/Trae.exe"}},
    {"traecn", "Trae 国内版", "IDE", "", "trae-cn",
     {"%LOCALAPPDATA%/Programs/Trae CN/Trae CN.exe", "%LOCALAPPDATA%/Programs/Trae-CN/Trae CN.exe"}},
    {"codebuddy", "CodeBuddy Code", "CLI Code", "gpt-5.5", "codebuddy",
     {node("codebuddy.cmd"), "%APPDATA%/npm/codebuddy.cmd", "%USERPROFILE%/.local/bin/codebuddy.exe", "%LOCALAPPDATA%/pnpm/codebuddy.cmd", "%USERPROFILE%/.bun/bin/codebuddy.exe"}},
    {"deepseekharness", "DeepSeek Harness", "CLI Code", "deepseek-v4-pro", "dsh",
     {node("dsh.cmd"), "%APPDATA%/npm/dsh.cmd", "%USERPROFILE%/.local/bin/dsh.exe", "%LOCALAPPDATA%/pnpm/dsh.cmd", "%USERPROFILE%/.bun/bin/dsh.exe"}},
    {"qoder", "Qoder", "IDE", "", "qoder",
     {"%LOCALAPPDATA%/Programs/Qoder/Qoder.exe", "%PROGRAMFILES%/Qoder/Qoder.exe"}},
    {"workbuddy", "WorkBuddy", "Desktop", "", "",
     {"%LOCALAPPDATA%/Programs/WorkBuddy/WorkBuddy.exe", "%LOCALAPPDATA%/Programs/workbuddy/WorkBuddy.exe"}},
    {"clawx", "ClawX", "Desktop", "", "",
     {"%LOCALAPPDATA%/Programs/ClawX/ClawX.exe", "%LOCALAPPDATA%/Programs/clawx/ClawX.exe", "%PROGRAMFILES%/ClawX/ClawX.exe"}},
  };
  // clang-format on
  // pip installs for whichever Python it belongs to; the listed folders stay first.
  for (auto& tool : tools) {
    // For these two ids, "nanobot" becomes "nanobot.exe" and two wildcard Scripts templates are
    // appended after the four fixed paths. They overlap the fixed Python312 and Python311 entries,
    // but those keep their earlier place.
    if (tool.id == "nanobot" || tool.id == "hermes") {
      for (auto& t : other_python_scripts(tool.command + ".exe")) {
        tool.candidate_paths.push_back(std::move(t));
      }
    }
  }
  // The table has 22 entries and no id appears twice, so find_tool cannot match a later duplicate.
  return tools;
}

// Fields in order: id, name, note, command, alternate commands, version argument, candidate paths
// and whether it can be installed. Only the last entry sets that flag to false. The version
// argument differs per runtime ("-v", "--version", "version"), so callers must pass it exactly as
// given.
std::vector<RuntimeEntry> runtime_catalog() {
  // clang-format off
  return {
    {"node", "Node.js", "命令行工具(Claude/Codex/Gemini 等)需要", "node", {}, "-v",
     {node("node.exe"), "%ProgramFiles%/nodejs/node.exe", "%ProgramFiles(x86)%/nodejs/node.exe"}, true},
    {"python", "Python", "Aider / Hermes / Nanobot 需要", "python", {"py", "python3"}, "--version",
     {"%LOCALAPPDATA%/Programs/Python/Python313/python.exe", "%LOCALAPPDATA%/Programs/Python/Python312/python.exe", "%LOCALAPPDATA%/Programs/Python/Python311/python.exe", "%LOCALAPPDATA%/Microsoft/WindowsApps/python.exe"}, true},
    {"rust", "Rust", "可选，少数源码编译型工具用", "cargo", {}, "--version",
     {"%USERPROFILE%/.cargo/bin/cargo.exe"}, true},
    {"go", "Go", "PicoClaw 需要", "go", {}, "version",
     {"%ProgramFiles%/Go/bin/go.exe", "%USERPROFILE%/sdk/go/bin/go.exe", "%USERPROFILE%/go/bin/go.exe", "%LOCALAPPDATA%/Programs/Go/bin/go.exe", "%USERPROFILE%/scoop/shims/go.exe"}, true},
    {"winget", "winget", "Windows 应用安装器(自动装环境/编辑器靠它)", "winget", {}, "--version",
     {"%LOCALAPPDATA%/Microsoft/WindowsApps/winget.exe"}, false},
  };
  // clang-format on
}

// Linear scan that returns a copy of the first entry whose id matches byte for byte, or nullopt
// for an unknown or empty id.
std::optional<ToolEntry> find_tool(const std::vector<ToolEntry>& catalog, std::string_view id) {
  for (const auto& t : catalog) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}

std::optional<ToolEntry> find_harness_tool(const std::vector<ToolEntry>& catalog) {
  // Looks up a fixed id, so this returns nullopt only if that entry is removed from the table.
  return find_tool(catalog, "deepseekharness");
}

}  // namespace parvo
