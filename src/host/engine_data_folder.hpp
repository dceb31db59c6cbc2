// Where the Windows engine keeps its profile (the page's storage, stored keys
// included).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace parvo::host {

// `local_app_data`\`identifier` ("parvo" without one). Without the user's own
// folder, or with one that is not absolute, there is none: the engine would
// otherwise put its profile beside the executable, where it need not be the
// user's alone.
Result<std::filesystem::path> engine_data_folder(
    const std::optional<std::filesystem::path>& local_app_data, std::string_view identifier);

}  // namespace parvo::host
