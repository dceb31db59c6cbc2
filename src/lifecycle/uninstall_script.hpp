// Uninstall scripts: the uninstaller that fits how each tool was installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parvo {

// The uninstall command of a tool id; nothing for an id without a row.
std::optional<std::string> uninstall_command(std::string_view tool_id);

std::string uninstall_body(std::string_view display_name, std::string_view command);

}  // namespace parvo
