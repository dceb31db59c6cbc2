/*
 * Holds the single process-wide harness record and its lock helper. hold_lock tries first and
 * counts itself in `waiting` only while blocked, so tests can see a queued command.
 */
#include "lifecycle/harness_state.hpp"

namespace parvo {

HarnessState& harness_state() {
  static HarnessState state;
  return state;
}

std::unique_lock<std::mutex> hold_lock(HarnessState& state) {
  std::unique_lock<std::mutex> held(state.lock, std::try_to_lock);
  if (!held) {
    ++state.waiting;
    held.lock();
    --state.waiting;
  }
  return held;
}

void reset_harness_for_testing(const HarnessTimings& timings) {
  HarnessState& state = harness_state();
  std::lock_guard<std::mutex> held(state.lock);
  if (state.managed) state.managed->process.end();
  state.managed.reset();
  state.timings = timings;
}

}  // namespace parvo
