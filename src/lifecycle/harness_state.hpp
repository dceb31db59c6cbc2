// The one record the harness commands share: the server this process started,
// behind the lock that every harness command holds for its whole run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/os/os.hpp"

namespace parvo {

// Only a server held here counts as Parvo's own: whatever else answers on the
// port is somebody else's, and its process is never ended by a remembered id.
struct ManagedHarness {
  std::uint64_t key_hash = 0;
  os::HeldProcess process;  // the command interpreter that runs "dsh web"
};

// Where the server listens and how long the commands wait. Fixed in the
// program; tests shorten the waits and move the port off 3080.
struct HarnessTimings {
  std::uint16_t port = 3080;
  std::chrono::milliseconds probe_limit{300};
  std::chrono::milliseconds poll_pause{250};
  std::chrono::milliseconds start_deadline{20'000};
  std::chrono::milliseconds replace_pause{600};  // after ending the old server
  std::chrono::milliseconds close_pause{400};
};

struct HarnessState {
  std::mutex lock;
  std::optional<ManagedHarness> managed;  // guarded by `lock`
  HarnessTimings timings;                 // written only by tests, between commands
  std::atomic<int> waiting{0};            // commands blocked on `lock`, which tests watch
};

// The process-wide record; never written to disk.
HarnessState& harness_state();

// Takes `state.lock`, counted in `waiting` while another command holds it.
std::unique_lock<std::mutex> hold_lock(HarnessState& state);

// Test seam: ends and forgets the remembered server and sets the timings.
void reset_harness_for_testing(const HarnessTimings& timings = {});

}  // namespace parvo
