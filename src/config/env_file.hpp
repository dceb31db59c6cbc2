// .env files: NAME=value lines, replaced in place or appended.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/text_file.hpp"
#include "core/result.hpp"

namespace parvo {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// Sets each name in order: the first line that (after leading blanks) begins
// with "NAME=" is replaced, else the line is appended. Written with LF line
// ends and a final line feed.
Result<void> upsert_env_file(const std::filesystem::path& path, const EnvPairs& pairs);
// Its rewrite, for a change of several files (rewrite_text_files).
Rewrite env_upsert(EnvPairs pairs);

}  // namespace parvo
