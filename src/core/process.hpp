// Shared process and PATH helpers: running a child with a time limit, the
// PATH given to children, the profile folder and whole-file reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/os/os.hpp"
#include "core/result.hpp"

namespace parvo {

// Runs the child without input, capturing its output; kills it once
// `limit_seconds` whole seconds have passed.
std::expected<os::ChildOutput, os::RunFailure> run_with_timeout(const os::ChildSpec& spec,
                                                                int limit_seconds);

// The four Windows system folders, then the folders of `path` without
// duplicates (ASCII case folded), joined with ";".
std::string safe_path(std::string_view path);

// The folders of a Windows PATH value, as the system reads it: split at ";"
// outside double quotes, the quotes removed, empty entries dropped.
std::vector<std::string> path_folders(std::string_view path);

// The profile folder, or "无法读取当前用户目录".
Result<std::filesystem::path> home_dir();

// Far above any real configuration file; a larger one is refused rather than
// read into memory.
inline constexpr std::uintmax_t kMaxTextFileBytes = std::uintmax_t{64} << 20;

// The whole file as UTF-8 text; nothing when missing, not a regular file
// (a FIFO is never waited for), larger than kMaxTextFileBytes, unreadable or
// not UTF-8.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// "读取文件失败 ({}): 文件过大 (超过 64 MB)" for the path.
std::string file_too_large_error(const std::filesystem::path& path);

// The text up to its first line feed (a CR before it dropped), trimmed.
std::string first_line(std::string_view text);

// True when `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

}  // namespace parvo
