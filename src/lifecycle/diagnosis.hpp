// The pieces of `diagnose`: the issues it makes for overriding variables, a
// tool's runtime and a tool's configuration file.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "core/version_probe.hpp"

namespace parvo {

// The tools whose files are inspected when no tool is named, in order.
inline constexpr std::string_view DIAGNOSED_TOOLS[] = {
    "claude", "codex",    "gemini",   "opencode", "openclaw",  "hermes",    "qwencode",
    "aider",  "zeroclaw", "picoclaw", "nanobot",  "codebuddy", "workbuddy",
};

DiagnosticIssue runtime_issue(std::string_view runtime_id, std::string title, std::string detail);

// One issue per override name in `set_names`, in the override table's order.
std::vector<DiagnosticIssue> env_issues(const std::set<std::string>& set_names);

// The missing or outdated runtime the tool needs; nothing for tools without a
// check. Each runtime's version check gets `limit_seconds`.
std::optional<DiagnosticIssue> tool_runtime_issue(std::string_view tool_id,
                                                  int limit_seconds = kVersionCheckSeconds);

// The issue of a tool's configuration text: unparsable in the tool's
// format, or (OpenCode, OpenClaw) carrying settings the tool rejects.
std::optional<DiagnosticIssue> config_issue(std::string_view tool_id,
                                            const std::filesystem::path& path,
                                            std::string_view text);

}  // namespace parvo
