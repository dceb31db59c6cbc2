// Path templates and program search: PATH with PATHEXT, the registry Path
// values, and candidate path templates with at most one "*".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog.hpp"
#include "core/version_probe.hpp"

namespace parvo {

struct ToolLocation {
  bool found = false;
  std::string path;  // for codexdesktop, its Start-menu application id
};

std::optional<std::string> expand_path(std::string_view tmpl);
std::optional<std::string> resolve_candidate_path(std::string_view tmpl);
// The existing folders that a candidate path template's file can be found
// in: its own folder, or for a "*" in the folder part each folder it
// matches, in sorted order.
std::vector<std::string> candidate_folders(std::string_view tmpl);
// The program found by name on this process's PATH (with PATHEXT).
std::optional<std::string> search_path(std::string_view name);
ToolLocation locate_tool(const ToolEntry& tool);

// A hung PowerShell must not hold the tool list for good: a Start-menu query
// still running at this limit counts as not found.
inline constexpr std::chrono::milliseconds kStartMenuQueryLimit = std::chrono::seconds(20);
// The Codex desktop app by its Start-menu entry (locate_tool's way for it).
ToolLocation locate_codex_desktop(std::chrono::milliseconds limit = kStartMenuQueryLimit);
std::optional<std::string> locate_executable(std::string_view name,
                                             const std::vector<std::string>& templates);
std::optional<std::string> find_in_registry_path(const std::vector<std::string>& file_names);
// The folders of a Path value in `reg query` output, in order, unexpanded.
std::vector<std::string> registry_path_folders(std::string_view reg_output);
std::optional<std::string> locate_python(int limit_seconds = kVersionCheckSeconds);
bool can_run_version(std::string_view program, int limit_seconds = kVersionCheckSeconds);

}  // namespace parvo
