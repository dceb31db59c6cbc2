// Where each tool keeps the configuration file Parvo writes and reads.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace parvo {

inline constexpr const char* kClaudeDesktopProfileId = "6680b84f-3dc7-45b1-9c10-b9bbcf357291";

// The tool's configuration file (need not exist), or "不支持的工具",
// "无法读取当前用户目录" or, for claudedesktop, "找不到 LOCALAPPDATA 目录".
Result<std::filesystem::path> config_path(std::string_view tool_id);

// The Claude desktop data folder of one variant under LOCALAPPDATA.
std::filesystem::path claude_desktop_dir(const std::filesystem::path& local_app_data,
                                         bool third_party);
// Both folders: the standard one, then the 3p one.
std::vector<std::filesystem::path> claude_desktop_dirs(const std::filesystem::path& local_app_data);
bool is_claude_desktop_dir_name(const std::filesystem::path& path, bool third_party);

}  // namespace parvo
