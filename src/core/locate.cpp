// Placeholder bodies until program search is built.
#include "core/locate.hpp"

namespace parvo {

std::optional<std::string> expand_path(std::string_view) {
  return std::nullopt;
}
std::optional<std::string> resolve_candidate_path(std::string_view) {
  return std::nullopt;
}
std::optional<std::string> search_path(std::string_view) {
  return std::nullopt;
}
ToolLocation locate_tool(const ToolEntry&) {
  return {};
}
std::optional<std::string> locate_executable(std::string_view, const std::vector<std::string>&) {
  return std::nullopt;
}
std::optional<std::string> find_in_registry_path(const std::vector<std::string>&) {
  return std::nullopt;
}
std::optional<std::string> locate_python() {
  return std::nullopt;
}
bool can_run_version(std::string_view) {
  return false;
}

}  // namespace parvo
