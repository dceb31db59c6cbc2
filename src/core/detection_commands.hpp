// The command bodies of the application core: which tools and runtimes are
// installed, and in which versions.
#pragma once

#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/result.hpp"

namespace parvo {

Result<bool> is_tool_installed(const std::string& tool_id);
Result<bool> is_tool_healthy(const std::string& tool_id);
Result<std::vector<ToolVersion>> scan_tool_versions();
Result<std::vector<EnvironmentStatus>> scan_environments();

}  // namespace parvo
