/*
 * Sliding window: expired stamps are dropped first, then the rest count against the limit.
 */
#include "host/restart_budget.hpp"

namespace parvo::host {

bool RestartBudget::take(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
  if (recent_.size() >= attempts_) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace parvo::host
