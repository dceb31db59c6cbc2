// .env files: NAME=value lines, replaced in place or appended.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/text/text_file.hpp"
#include "core/result.hpp"

namespace parvo {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// Sets each name in order to one line "NAME=value". Every setting of the name
// as the tools' dotenv readers take it ("NAME=", "export NAME=", blanks
// around "=", a quoted value over several lines) goes, but for the last one,
// whose place the new line takes; without one the line is appended. Written
// with LF line ends and a final line feed.
Result<void> upsert_env_file(const std::filesystem::path& path, const EnvPairs& pairs);
// Its rewrite, for a change of several files (rewrite_text_files).
Rewrite env_upsert(EnvPairs pairs);

}  // namespace parvo
