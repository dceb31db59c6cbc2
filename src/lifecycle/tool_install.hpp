// Install scripts for the command-line tools, agents and editors.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "lifecycle/download_settings.hpp"

namespace parvo {

// The install command of a tool id, wrapped in its runtime's setup fragment
// when it has one; nothing for an id without a row.
std::optional<std::string> tool_install_body(std::string_view tool_id,
                                             const DownloadSettings& settings);

// The whole tool-install batch script around a body.
std::string tool_install_script_text(std::string_view display_name, std::string_view body);

}  // namespace parvo
