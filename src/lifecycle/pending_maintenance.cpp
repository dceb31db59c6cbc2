// Placeholders until diagnosis, repair, self-update and the harness server are built.
#include "core/command_bodies.hpp"
#include "core/not_yet.hpp"

namespace parvo {

Result<bool> repair(const std::string&) { return not_yet("repair"); }
Result<std::vector<DiagnosticIssue>> diagnose(const std::optional<std::string>&) {
  return not_yet("diagnose");
}
Result<std::vector<std::string>> tool_env_conflicts(const std::string&) {
  return not_yet("tool_env_conflicts");
}
Result<UpdateInfo> check_app_update(const std::string&) { return not_yet("check_app_update"); }
Result<bool> run_app_update(const std::string&, const std::string&, std::uint64_t) {
  return not_yet("run_app_update");
}

}  // namespace parvo
