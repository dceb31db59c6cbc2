// How often the page engine may be brought back after its browser process
// ended: a runtime that fails at once would otherwise be re-created for ever
// while the user sees an empty window.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace parvo::host {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t attempts, Clock::duration window)
      : attempts_(attempts), window_(window) {}

  // True, and counted, when fewer than `attempts` re-creations were made in
  // the `window` before `now`.
  bool take(Clock::time_point now);

 private:
  std::size_t attempts_;
  Clock::duration window_;
  std::deque<Clock::time_point> recent_;
};

}  // namespace parvo::host
