// Why a configured tool may still fail: overriding user variables, a missing
// or outdated runtime, a damaged or outdated configuration file. Only reads.

#include "core/config_paths.hpp"
#include "core/locate.hpp"
#include "core/process.hpp"
#include "core/version_probe.hpp"
#include "lifecycle/diagnosis.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/override_env_vars.hpp"

namespace parvo {
namespace {

// Linear search that returns true only when `id` equals one of `ids` exactly, so case matters.
bool one_of(std::string_view id, std::initializer_list<std::string_view> ids) {
  for (auto candidate : ids) {
    if (id == candidate) return true;
  }
  return false;
}

}  // namespace

// Every runtime issue has the same shape: id "runtime:" plus the runtime, kind "runtime", severity
// "high", marked fixable, with the "修复" action. For example, "node" gives id "runtime:node".
DiagnosticIssue runtime_issue(std::string_view runtime_id, std::string title, std::string detail) {
  return {"runtime:" + std::string(runtime_id),
          "runtime",
          "high",
          std::move(title),
          std::move(detail),
          true,
          "修复"};
}

std::vector<DiagnosticIssue> env_issues(const std::set<std::string>& set_names) {
  std::vector<DiagnosticIssue> out;
  // Walks the override table rather than the set, so issues come out in table order. Names in the
  // set that the table lacks are ignored.
  for (std::string_view name : OVERRIDE_ENV_VARS) {
    const std::string n(name);
    if (!set_names.contains(n)) continue;
    out.push_back({"env:" + n, "env", "high", "环境变量 " + n + " 会覆盖中转配置",
                   "检测到系统环境变量 " + n +
                       "。它优先级最高，会盖掉 Parvo 写的中转配置，导致工具忽略中转、连不上或连到"
                       "别处。建议清除（清除前自动备份到 ~/.parvo/repair-backup.txt）。",
                   true, "清除"});
  }
  return out;
}

std::optional<DiagnosticIssue> tool_runtime_issue(std::string_view id, int limit_seconds) {
  // For these tools, a version that cannot be read means Node.js is missing. A version that is
  // read goes through node_outdated, whose threshold is not set here.
  if (one_of(id, {"claude", "gemini", "codex", "codexdesktop", "opencode", "openclaw", "qwencode",
                  "codebuddy"})) {
    const auto version = node_version(limit_seconds);
    if (!version) {
      return runtime_issue("node", "未检测到 Node.js",
                           "该工具是命令行/Agent，需要 Node.js 运行环境才能启动。点「修复」自动安装"
                           "最新 LTS。");
    }
    const auto [major, minor] = *version;
    if (node_outdated(major, minor)) {
      return runtime_issue(
          "node",
          "Node.js 版本过旧（v" + std::to_string(major) + "." + std::to_string(minor) + "）",
          "OpenClaw 等工具要求 Node.js ≥ 22.19，版本过旧会「启动即闪退」。点「修复」升级到最新 "
          "LTS。");
    }
    return std::nullopt;
  }
  // Python is only located, never version-checked, so finding it within the limit is enough.
  if (one_of(id, {"hermes", "nanobot", "aider"})) {
    if (locate_python(limit_seconds)) return std::nullopt;
    return runtime_issue(
        "python", "未检测到 Python",
        "Aider / Hermes / Nanobot 需要 Python 才能安装与运行。点「修复」自动安装。");
  }
  // Go is sought under the name "go" and then at the listed install paths, which are written with
  // environment references.
  if (id == "picoclaw") {
    if (locate_executable("go", {"%ProgramFiles%/Go/bin/go.exe", "%USERPROFILE%/go/bin/go.exe",
                                 "%LOCALAPPDATA%/Programs/Go/bin/go.exe"})) {
      return std::nullopt;
    }
    return runtime_issue("go", "未检测到 Go", "PicoClaw 需要 Go 工具链。点「修复」自动安装。");
  }
  // Any other id, including an unknown one, has no runtime check.
  return std::nullopt;
}

Result<std::vector<DiagnosticIssue>> diagnose(const std::optional<std::string>& tool_id,
                                              int limit_seconds) {
  // Overriding variables are checked on every call, whether or not a tool is named.
  std::vector<DiagnosticIssue> issues = env_issues(user_env_names());
  if (tool_id) {
    if (auto issue = tool_runtime_issue(*tool_id, limit_seconds)) {
      issues.push_back(std::move(*issue));
    }
  }
  // Configuration files cover the named tool only, or otherwise every tool in DIAGNOSED_TOOLS in
  // its listed order. The runtime check above runs only for a named tool.
  std::vector<std::string> tools;
  if (tool_id) {
    tools.push_back(*tool_id);
  } else {
    tools.assign(std::begin(DIAGNOSED_TOOLS), std::end(DIAGNOSED_TOOLS));
  }
  for (const auto& tool : tools) {
    auto path = config_path(tool);
    // A tool with no config path, or whose file cannot be read, is skipped, so an absent file is
    // not an issue.
    if (!path) continue;
    auto text = read_text_file(*path);
    if (!text) continue;
    if (auto issue = config_issue(tool, *path, *text)) issues.push_back(std::move(*issue));
  }
  // No step here fails the whole diagnosis. Issues come out as variables first, then the runtime,
  // then configuration files.
  return issues;
}

}  // namespace parvo
