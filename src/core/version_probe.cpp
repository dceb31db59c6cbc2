// Placeholder bodies until the probes are built.
#include "core/version_probe.hpp"

namespace parvo {

std::optional<std::string> tool_command_name(std::string_view) {
  return std::nullopt;
}
ProbeResult probe_tool_version(std::string_view, const std::optional<std::string>&, int) {
  return {};
}
std::string parse_version_token(std::string_view text) {
  return std::string(text);
}
std::optional<std::string> read_version_line(std::string_view, std::string_view) {
  return std::nullopt;
}
std::optional<std::pair<std::uint64_t, std::uint64_t>> node_version() {
  return std::nullopt;
}

}  // namespace parvo
