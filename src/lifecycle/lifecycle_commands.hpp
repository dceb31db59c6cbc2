// The command bodies of tool lifecycle and maintenance: install, launch,
// repair, diagnose, uninstall, the app's own update and the harness page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "core/version_probe.hpp"

namespace parvo {

Result<bool> repair(const std::string& issue_id);
Result<bool> open_url(const AppHandle& app, const std::string& url);
// `limit_seconds` bounds each runtime's version check.
Result<std::vector<DiagnosticIssue>> diagnose(const std::optional<std::string>& tool_id,
                                              int limit_seconds = kVersionCheckSeconds);
Result<bool> launch_tool(const AppHandle& app, const std::string& tool_id);
Result<bool> uninstall_tool(const std::string& tool_id);
// Starts the update from `running_version` to `version`; a version that is
// not newer is refused.
Result<bool> run_app_update(const std::string& running_version, const std::string& version,
                            const std::string& url, std::uint64_t size);
Result<UpdateInfo> check_app_update(const std::string& current_version);
Result<std::vector<std::string>> tool_env_conflicts(const std::string& tool_id);
Result<bool> install_environment(const std::string& id);
Result<bool> run_tool_repair_action(const std::string& tool_id);
Result<bool> run_tool_install_action(const std::string& tool_id);
Result<bool> open_tool_config_folder(const AppHandle& app, const std::string& tool_id);
Result<HarnessWebStatus> get_harness_web_status();
Result<HarnessWebStatus> stop_deepseek_harness_web();
Result<HarnessWebStatus> start_deepseek_harness_web(const std::string& key);
Result<HarnessWebStatus> restart_deepseek_harness_web(const std::string& key);
Result<HarnessCloseResult> close_deepseek_harness_web(bool close_external);

}  // namespace parvo
