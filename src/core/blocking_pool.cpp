#include "core/blocking_pool.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/json.hpp"

namespace parvo {
namespace {
constexpr int kWorkers = 2;
constexpr auto kIdleBlockingLife = std::chrono::seconds(10);
}  // namespace

struct Runtime::State {
  std::mutex mutex;
  std::condition_variable tasks_ready;
  std::condition_variable jobs_ready;
  std::condition_variable blocking_gone;
  std::deque<std::function<void()>> tasks;
  std::deque<std::pair<std::uint64_t, std::function<void(std::uint64_t)>>> jobs;
  std::vector<std::thread> workers;
  int blocking_threads = 0;
  int idle_blocking = 0;
  std::uint64_t next_job = 1;
  bool stopping = false;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      tasks_ready.wait(lock, [&] { return stopping || !tasks.empty(); });
      if (stopping) return;
      auto task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  // A blocking thread takes jobs until it has been idle for a while.
  void block() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle_blocking;
      bool woke =
          jobs_ready.wait_for(lock, kIdleBlockingLife, [&] { return stopping || !jobs.empty(); });
      --idle_blocking;
      if (stopping || !woke) break;
      auto [id, job] = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      job(id);
      lock.lock();
    }
    --blocking_threads;
    blocking_gone.notify_all();
  }
};

Runtime::Runtime() : state_(std::make_unique<State>()) {
  for (int i = 0; i < kWorkers; ++i)
    state_->workers.emplace_back([s = state_.get()] { s->work(); });
}

Runtime::~Runtime() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->jobs.clear();  // cancelled: their tasks never answer
  }
  state_->tasks_ready.notify_all();
  state_->jobs_ready.notify_all();
  for (auto& w : state_->workers) w.join();
  std::unique_lock lock(state_->mutex);
  state_->blocking_gone.wait(lock, [&] { return state_->blocking_threads == 0; });
}

Runtime& Runtime::shared() {
  static Runtime runtime;
  return runtime;
}

void Runtime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
  }
  state_->tasks_ready.notify_one();
}

void Runtime::submit_job(std::function<void(std::uint64_t)> job) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t id = state_->next_job++;
  state_->jobs.emplace_back(id, std::move(job));
  if (state_->idle_blocking < static_cast<int>(state_->jobs.size())) {
    ++state_->blocking_threads;
    std::thread([s = state_.get()] { s->block(); }).detach();
  } else {
    state_->jobs_ready.notify_one();
  }
}

std::string Runtime::panic_text(std::uint64_t id, const char* message) {
  if (message == nullptr) return "task " + std::to_string(id) + " panicked";
  return "task " + std::to_string(id) + " panicked with message " + compact(Json(message));
}

std::string Runtime::cancelled_text(std::uint64_t id) {
  return "task " + std::to_string(id) + " was cancelled";
}

}  // namespace parvo
