/*
 * Finds out which version of a managed tool or of Node.js is installed by running it with a
 * version flag, under a time limit and an output limit. probe_tool_version maps a tool id to its
 * command name. It runs an .exe directly and anything else through cmd with tool_path_for as PATH,
 * then hands the first non-blank output stream to parse_version_token. For Node.js, locate_node
 * picks the program, read_version_line takes its first output line, parse_node_version reads major
 * and minor, and node_outdated compares them with 22.19.
 */
#include "core/version_probe.hpp"

#include <array>
#include <limits>

#include "core/ascii_case.hpp"
#include "core/catalog.hpp"
#include "core/locate.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/tool_path.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

// clang-format off
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kCommandNames = {{
    {"claude", "claude"},       {"codex", "codex"},         {"gemini", "gemini"},
    {"opencode", "opencode"},   {"qwencode", "qwen"},       {"openclaw", "openclaw"},
    {"zeroclaw", "zeroclaw"},   {"picoclaw", "picoclaw"},   {"nanobot", "nanobot"},
    {"hermes", "hermes"},       {"codebuddy", "codebuddy"}, {"deepseekharness", "dsh"},
    {"aider", "aider"},
}};
// clang-format on

// A version line needs little; a tool that prints without end is drained
// and the rest dropped.
constexpr std::size_t kProbeOutputLimit = 64 * 1024;

// The comparison ignores case, so "TOOL.EXE" matches; a path shorter than four bytes never does.
bool ends_with_exe(std::string_view path) {
  return path.size() >= 4 && ascii_iequals(path.substr(path.size() - 4), ".exe");
}

// An unsigned decimal number with an optional leading "+".
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // Only one leading "+" is dropped; "++5" fails on the second.
  if (text.starts_with("+")) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Refuses any digit that would push the value past 2^64-1, so an overlong number gives nothing
    // instead of wrapping.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// A linear search of the fixed table. An id not in it, meaning a tool with no command, gives
// nothing.
std::optional<std::string> tool_command_name(std::string_view tool_id) {
  for (const auto& [id, name] : kCommandNames) {
    if (id == tool_id) return std::string(name);
  }
  return std::nullopt;
}

ProbeResult probe_tool_version(std::string_view tool_id, const std::optional<std::string>& path,
                               int limit_seconds) {
  const auto name = tool_command_name(tool_id);
  // A tool with no command name gets the default result: no version, not broken.
  if (!name) return {};
  os::ChildSpec spec;
  // Only a found .exe runs directly and keeps the inherited environment. No path, or any other
  // file, goes through cmd.
  if (path && ends_with_exe(*path)) {
    spec.program = *path;
    spec.args = {"--version"};
  } else {
    // npm installs ".cmd" shims, which only the command interpreter runs.
    spec.program = "cmd";
    spec.args = {"/C", *name + " --version"};
    // The found program's folder is placed early in PATH, so the bare name resolves to the copy
    // detection found.
    spec.env = {{"PATH", tool_path_for(path)}};
  }
  spec.flags = os::kNoWindow;
  spec.output_limit = kProbeOutputLimit;
  auto run = run_with_timeout(spec, limit_seconds);
  // Only a run that failed outright marks the tool broken; any other run failure leaves broken
  // false.
  if (!run) return {std::nullopt, run.error() == os::RunFailure::failed};
  // A nonzero exit marks the tool broken and gives no version.
  if (run->exit_code != 0) return {std::nullopt, true};
  // Standard output is checked first; standard error is read only when standard output trims to
  // nothing.
  for (const std::string* stream : {&run->out, &run->err}) {
    const std::string text = utf8_lossy(*stream);
    const std::string_view trimmed = trim_space(text);
    if (!trimmed.empty()) return {parse_version_token(trimmed), false};
  }
  // Both streams blank: no version, and not broken.
  return {};
}

std::string parse_version_token(std::string_view text) {
  std::string_view line;
  std::size_t start = 0;
  // Finds the first line that is not blank. The `<=` lets the last line, after a final newline, be
  // tried; if every line is blank, `line` ends empty.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    line = trim_space(text.substr(start, end - start));
    if (!line.empty()) break;
    start = end + 1;
  }
  // Returns the first word that, after its leading 'v's are dropped, starts with a digit and holds
  // a dot: "tool v1.2.3 (beta)" gives "1.2.3".
  for (std::string_view piece : split_space(line)) {
    while (piece.starts_with('v')) piece.remove_prefix(1);
    if (!piece.empty() && piece.front() >= '0' && piece.front() <= '9' &&
        piece.find('.') != std::string_view::npos) {
      return std::string(piece);
    }
  }
  // If no word qualifies (e.g. "42" has no dot), the line itself is returned, cut to 40
  // characters.
  return std::string(utf8_prefix(line, 40));
}

// The program runs as given, with no PATH change. Its exit code is not looked at, so any output
// counts.
std::optional<std::string> read_version_line(std::string_view program, std::string_view arg,
                                             int limit_seconds) {
  os::ChildSpec spec;
  spec.program = std::string(program);
  spec.args = {std::string(arg)};
  spec.flags = os::kNoWindow;
  spec.output_limit = kProbeOutputLimit;
  auto run = run_with_timeout(spec, limit_seconds);
  if (!run) return std::nullopt;
  for (const std::string* stream : {&run->out, &run->err}) {
    std::string line = first_line(utf8_lossy(*stream));
    if (!line.empty()) return line;
  }
  return std::nullopt;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_node_version(std::string_view line) {
  // Any number of leading 'v' or 'V' characters is dropped.
  line = trim_space(line);
  while (line.starts_with('v') || line.starts_with('V')) line.remove_prefix(1);
  const std::size_t dot = line.find('.');
  // With no dot, the whole line is the major, so "v22" gives (22, 0); a non-numeric major fails.
  const auto major = parse_unsigned(trim_space(line.substr(0, dot)));
  if (!major) return std::nullopt;
  std::uint64_t minor = 0;
  if (dot != std::string_view::npos) {
    std::string_view rest = line.substr(dot + 1);
    // The minor runs up to the next dot. An unreadable minor becomes 0 instead of failing, so
    // "22.x.1" gives (22, 0).
    minor = parse_unsigned(trim_space(rest.substr(0, rest.find('.')))).value_or(0);
  }
  return std::pair{*major, minor};
}

std::optional<std::string> locate_node() {
  // The install-folder templates come first, in tool_path's order, and the first that resolves
  // wins.
  for (const auto& tmpl : tool_node_templates()) {
    if (auto hit = resolve_candidate_path(tmpl)) return hit;
  }
  std::vector<std::string> templates;
  // Next come the catalogue's templates for "node"; if several entries have that id, the last
  // one's are used.
  for (const auto& runtime : runtime_catalog()) {
    if (runtime.id == "node") templates = runtime.candidate_paths;
  }
  return locate_executable("node", templates);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> node_version(int limit_seconds) {
  const auto node = locate_node();
  if (!node) return std::nullopt;
  const auto line = read_version_line(*node, "-v", limit_seconds);
  if (!line) return std::nullopt;
  return parse_node_version(*line);
}

bool node_outdated(std::uint64_t major, std::uint64_t minor) {
  // For example, 21.9 and 22.18 are outdated, while 22.19 and 23.0 are not.
  return major < 22 || (major == 22 && minor < 19);
}

}  // namespace parvo
