/*
 * Keeps the per-monitor autohide edges in a shared, mutex-guarded record that detached threads
 * fill in; tickets taken under the lock let the latest-started refresh's answers stand.
 */
#include "host/taskbar_edges.hpp"

#include <mutex>
#include <thread>
#include <utility>

namespace parvo::host {

// Shared with each refresh thread through a shared_ptr, so it outlives the TaskbarEdges when a
// thread ends later.
struct TaskbarEdges::Known {
  std::mutex mutex;
  std::uint64_t asked = 0;                       // refreshes started
  std::uint64_t learnt = 0;                      // the refresh whose answers `monitors` holds
  std::vector<std::pair<Rect, unsigned>> edges;  // by monitor
};

unsigned autohide_edges(const AppBarAnswers& answers) {
  if (answers.named != 0) return answers.named;
  return answers.taskbar_hides ? answers.taskbar_edge : 0;
}

TaskbarEdges::TaskbarEdges(Shell shell)
    : shell_(std::move(shell)), known_(std::make_shared<Known>()) {}

void TaskbarEdges::refresh(std::function<void()> learnt) {
  std::uint64_t ticket;
  {
    std::lock_guard lock(known_->mutex);
    ticket = ++known_->asked;
  }
  std::thread([shell = shell_, known = known_, ticket, learnt = std::move(learnt)] {
    std::vector<std::pair<Rect, unsigned>> found;
    for (const Rect& monitor : shell.monitors()) {
      found.emplace_back(monitor, autohide_edges(shell.ask(monitor)));
    }
    {
      std::lock_guard lock(known->mutex);
      // E.g. refreshes 1 and 2 started and 2 ends first: learnt becomes 2 and refresh 1's later
      // answers are dropped, though its callback still runs.
      if (ticket > known->learnt) {
        known->learnt = ticket;
        known->edges = std::move(found);
      }
    }
    if (learnt) learnt();
  }).detach();
}

unsigned TaskbarEdges::edges_of(const Rect& monitor) const {
  std::lock_guard lock(known_->mutex);
  for (const auto& [known, edges] : known_->edges) {
    if (known == monitor) return edges;
  }
  return 0;
}

}  // namespace parvo::host
