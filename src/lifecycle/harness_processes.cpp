/*
 * Asks Windows tools about processes. run_quiet runs tasklist, taskkill or netstat without a
 * window and returns their text, which the parsers here read. harness_alive and kill_harness work
 * on the shared HarnessState under its lock, using both the held process handle and tasklist to
 * decide whether the remembered server lives. harness_port_open and find_port_listener use the
 * port from the shared timings.
 */
#include "lifecycle/harness_processes.hpp"

#include <charconv>
#include <string>

#include "core/os/os.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Waits without a limit and ignores the exit code. Returns nullopt only when the program cannot be
// run, otherwise its output decoded as lossy UTF-8.
std::optional<std::string> run_quiet(const char* program, std::vector<std::string> args) {
  os::ChildSpec spec;
  spec.program = program;
  spec.args = std::move(args);
  spec.flags = os::kNoWindow;
  auto run = os::run_captured(spec, os::kNoLimit);
  if (!run) return std::nullopt;
  return utf8_lossy(run->out);
}

// A decimal process id: digits only, in range, not 0.
std::optional<std::uint32_t> parse_pid(std::string_view text) {
  // Checking for digits before from_chars makes signs and blanks fail. A value beyond the 32-bit
  // range fails through its error code.
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
  }
  std::uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || pid == 0) return std::nullopt;
  return pid;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

bool tasklist_lists_pid(std::string_view output, std::uint32_t pid) {
  const std::string digits = std::to_string(pid);
  // Each match must not touch a digit on either side: pid 308 is found in "\"308\"" but not inside
  // "13080".
  for (auto at = output.find(digits); at != std::string_view::npos;
       at = output.find(digits, at + 1)) {
    const bool before = at > 0 && is_digit(output[at - 1]);
    const std::size_t after = at + digits.size();
    if (!before && !(after < output.size() && is_digit(output[after]))) return true;
  }
  return false;
}

HarnessAlive harness_alive(HarnessState& state) {
  if (!state.managed) return {};
  if (!state.managed->process.running()) {
    state.managed.reset();
    return {};
  }
  const std::uint32_t pid = state.managed->process.pid();
  // The filter limits output to that pid in CSV without a header. The text is still searched for
  // the pid as a whole number.
  auto out = run_quiet("tasklist", {"/FI", "PID eq " + std::to_string(pid), "/NH", "/FO", "CSV"});
  if (!out) return {};
  if (tasklist_lists_pid(*out, pid)) return {true, pid};
  state.managed.reset();
  return {};
}

void end_process_tree(std::uint32_t pid) {
  (void)run_quiet("taskkill", {"/PID", std::to_string(pid), "/T", "/F"});
}

void kill_harness(HarnessState& state) {
  // Moved out first, so the state is empty whatever follows.
  std::optional<ManagedHarness> managed = std::move(state.managed);
  state.managed.reset();
  // An ended server's id may already be another process's.
  if (!managed || !managed->process.running()) return;
  end_process_tree(managed->process.pid());
  managed->process.end();  // in case the tree was not ended
}

bool harness_port_open() {
  const HarnessTimings& t = harness_state().timings;
  return os::tcp_connect("127.0.0.1", t.port, t.probe_limit);
}

std::optional<std::uint32_t> netstat_listener_pid(std::string_view output, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    const auto fields = split_space(line);
    if (fields.size() < 2 || !fields[1].ends_with(suffix)) continue;
    // The state is found case-insensitively anywhere on the line. The pid is the last field, and a
    // line whose pid fails to parse is passed over.
    if (upper(line).find("LISTENING") == std::string::npos) continue;
    if (auto pid = parse_pid(fields.back())) return pid;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> find_port_listener() {
  auto out = run_quiet("netstat", {"-ano", "-p", "TCP"});
  if (!out) return std::nullopt;
  return netstat_listener_pid(*out, harness_state().timings.port);
}

}  // namespace parvo
