// Version probes of the managed tools and of the runtimes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace parvo {

struct ProbeResult {
  std::optional<std::string> version;
  bool broken = false;
};

std::optional<std::string> tool_command_name(std::string_view tool_id);
ProbeResult probe_tool_version(std::string_view tool_id, const std::optional<std::string>& path,
                               int limit_seconds);
std::string parse_version_token(std::string_view text);

// The limit of a program's version check (can_run_version,
// read_version_line); tests pass a shorter or longer one.
inline constexpr int kVersionCheckSeconds = 4;

// First line of `program arg`'s output, or nothing.
std::optional<std::string> read_version_line(std::string_view program, std::string_view arg,
                                             int limit_seconds = kVersionCheckSeconds);
// The Node.js that the tools run: one in their install folders (as
// tool_path lists them first), else the one found on PATH, in the registry
// Path values or through the catalogue's templates.
std::optional<std::string> locate_node();
// Major and minor of the Node.js that locate_node finds.
std::optional<std::pair<std::uint64_t, std::uint64_t>> node_version(
    int limit_seconds = kVersionCheckSeconds);
// Major and minor of a "node -v" line ("v22.19.0"); a missing minor is 0.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_node_version(std::string_view line);
// Below 22.19, the oldest Node.js the tools accept.
bool node_outdated(std::uint64_t major, std::uint64_t minor);

}  // namespace parvo
