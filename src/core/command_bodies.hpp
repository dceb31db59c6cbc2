// The bodies behind the 25 commands. Each is defined in the file of the
// subsystem that owns it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/locate.hpp"
#include "core/records.hpp"
#include "core/result.hpp"

namespace parvo {

// Application core.
Result<bool> is_tool_installed(const std::string& tool_id);
// Declared with the same signature as in detection_commands.hpp; identical redeclarations are
// allowed, but a signature changed in only one header would declare a second overload.
Result<bool> is_tool_healthy(const std::string& tool_id);
Result<std::vector<ToolVersion>> scan_tool_versions();
Result<std::vector<EnvironmentStatus>> scan_environments();

// Tool configuration.
// The Start-menu query for the Codex desktop app runs while the files are
// read, for at most `start_menu_limit`.
Result<RuntimeState> get_tool_runtime_state(
    std::chrono::milliseconds start_menu_limit = kStartMenuQueryLimit);
// key and model are required; route, relay_base and models are optional and passed as
// std::optional, so callers must construct nullopt explicitly when a value is absent.
Result<bool> apply_tool_profile(const std::string& tool_id, const std::string& key,
                                const std::string& model, const std::optional<std::string>& route,
                                const std::optional<std::string>& relay_base,
                                const std::optional<std::vector<std::string>>& models);
Result<ClaudeProfile> get_claude_roles();
// Takes role rows and switches in the same shapes that read_role_rows and read_extras produce from
// a request.
Result<bool> apply_claude_profile(const std::string& key,
                                  const std::vector<ClaudeRoleMappingInput>& roles,
                                  const std::optional<std::string>& route,
                                  const std::optional<std::string>& relay_base,
                                  const std::optional<ClaudeSettingsExtrasInput>& extras);

// Tool lifecycle and maintenance.
Result<bool> repair(const std::string& issue_id);
// open_url, launch_tool and open_tool_config_folder are the only bodies here that receive the
// application handle.
Result<bool> open_url(const AppHandle& app, const std::string& url);
Result<std::vector<DiagnosticIssue>> diagnose(const std::optional<std::string>& tool_id);
Result<bool> launch_tool(const AppHandle& app, const std::string& tool_id);
Result<bool> uninstall_tool(const std::string& tool_id);
// Receives the version, url and size that check_app_update's UpdateInfo is expected to supply;
// size is unsigned 64-bit, matching args::unsigned64.
Result<bool> run_app_update(const std::string& version, const std::string& url, std::uint64_t size);
Result<UpdateInfo> check_app_update(const std::string& current_version);
Result<std::vector<std::string>> tool_env_conflicts(const std::string& tool_id);
Result<bool> install_environment(const std::string& id);
Result<bool> run_tool_repair_action(const std::string& tool_id);
Result<bool> run_tool_install_action(const std::string& tool_id);
Result<bool> open_tool_config_folder(const AppHandle& app, const std::string& tool_id);
Result<HarnessWebStatus> get_harness_web_status();
Result<HarnessWebStatus> stop_deepseek_harness_web();
// Start and restart take a key; get and stop take nothing. All four return the same status record,
// so the page can refresh from any of them.
Result<HarnessWebStatus> start_deepseek_harness_web(const std::string& key);
Result<HarnessWebStatus> restart_deepseek_harness_web(const std::string& key);
// close_external is a plain bool, so the caller must always choose it; this returns its own result
// type rather than the status record.
Result<HarnessCloseResult> close_deepseek_harness_web(bool close_external);

}  // namespace parvo
