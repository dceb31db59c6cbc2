// Placeholders until launching, installing and repairing are built.
#include "core/command_bodies.hpp"
#include "core/not_yet.hpp"

namespace parvo {

// Each body here ignores its arguments and returns not_yet under the command's own name. None of
// these commands opens, launches, installs, repairs or removes anything.
Result<bool> open_url(const AppHandle&, const std::string&) { return not_yet("open_url"); }
Result<bool> launch_tool(const AppHandle&, const std::string&) { return not_yet("launch_tool"); }
Result<bool> open_tool_config_folder(const AppHandle&, const std::string&) {
  return not_yet("open_tool_config_folder");
}
Result<bool> run_tool_install_action(const std::string&) {
  return not_yet("run_tool_install_action");
}
Result<bool> run_tool_repair_action(const std::string&) {
  return not_yet("run_tool_repair_action");
}
Result<bool> uninstall_tool(const std::string&) { return not_yet("uninstall_tool"); }
Result<bool> install_environment(const std::string&) { return not_yet("install_environment"); }

}  // namespace parvo
