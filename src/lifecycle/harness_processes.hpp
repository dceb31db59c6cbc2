// What the harness commands ask the system: whether the remembered server
// still runs, ending a process tree, the port probe and who listens on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lifecycle/harness_state.hpp"

namespace parvo {

struct HarnessAlive {
  bool alive = false;
  std::uint32_t pid = 0;
};

// Alive while the held server runs and tasklist lists its pid; forgets it
// once it has ended or tasklist no longer lists it. A tasklist that cannot
// run counts as not alive, forgetting nothing.
// `state.lock` must be held.
HarnessAlive harness_alive(HarnessState& state);

// Forgets the remembered server and, while it still runs, ends its process tree. `state.lock` must
// be held.
void kill_harness(HarnessState& state);

// "taskkill /PID pid /T /F", waited, outcome ignored.
void end_process_tree(std::uint32_t pid);

// True when the harness port accepts a connection within the probe limit.
bool harness_port_open();

// True when the tasklist output lists `pid` as a whole number.
bool tasklist_lists_pid(std::string_view output, std::uint32_t pid);

// The process listening on `port` in "netstat -ano -p TCP" output.
std::optional<std::uint32_t> netstat_listener_pid(std::string_view output, std::uint16_t port);

// Runs netstat and finds the listener on the harness port.
std::optional<std::uint32_t> find_port_listener();

}  // namespace parvo
