/*
 * Runs short tasks on a fixed set of worker threads and long jobs on blocking threads that are
 * started on demand and exit after sitting idle. Both queues, both thread counts and the stop flag
 * live in one State guarded by a single mutex, and each condition variable wakes one kind of
 * waiter. Job ids count up from 1 and name the job in failure texts. The destructor sets the stop
 * flag, drops queued jobs and blocks until every started thread has counted itself out, so State
 * outlives all of its threads.
 */
#include "core/blocking_pool.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/json.hpp"

namespace parvo {
namespace {
constexpr int kWorkers = 2;
// A blocking thread that waits this long with no job to take exits.
constexpr auto kIdleBlockingLife = std::chrono::seconds(10);
}  // namespace

void start_detached_thread(std::function<void()> body) {
  std::thread(std::move(body)).detach();
}

struct Runtime::State {
  ThreadStarter start_thread;
  std::mutex mutex;
  std::condition_variable tasks_ready;
  std::condition_variable jobs_ready;
  std::condition_variable thread_gone;
  std::deque<std::function<void()>> tasks;
  std::deque<std::pair<std::uint64_t, Job>> jobs;
  // These counts are raised under the lock before a thread is started and lowered by the thread as
  // it exits, so the destructor's wait sees every thread that could still touch State.
  int workers = 0;
  int blocking_threads = 0;
  // Threads currently waiting in block(); submit_job compares it with the queue length to decide
  // whether a new thread is needed.
  int idle_blocking = 0;
  std::uint64_t next_job = 1;
  bool stopping = false;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      // The predicate guards against spurious wakeups; when stopping, the loop ends even if tasks
      // are still queued.
      tasks_ready.wait(lock, [&] { return stopping || !tasks.empty(); });
      if (stopping) break;
      auto task = std::move(tasks.front());
      tasks.pop_front();
      // The lock is released while the task runs, so other threads can queue or take work
      // meanwhile.
      lock.unlock();
      task();
      lock.lock();
    }
    --workers;
    thread_gone.notify_all();
  }

  // A blocking thread takes jobs until it has been idle for a while.
  void block() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle_blocking;
      // wait_for returns false only when the predicate is still false at timeout, so a thread that
      // timed out with no job exits.
      bool woke =
          jobs_ready.wait_for(lock, kIdleBlockingLife, [&] { return stopping || !jobs.empty(); });
      --idle_blocking;
      if (stopping || !woke) break;
      auto [id, job] = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      job(id, true);
      lock.lock();
    }
    --blocking_threads;
    thread_gone.notify_all();
  }
};

Runtime::Runtime(ThreadStarter start_thread) : state_(std::make_unique<State>()) {
  state_->start_thread = std::move(start_thread);
  for (int i = 0; i < kWorkers; ++i) {
    // The count goes up before the thread starts, so a worker that exits at once cannot bring it
    // below zero.
    std::lock_guard lock(state_->mutex);
    ++state_->workers;
    try {
      state_->start_thread([s = state_.get()] { s->work(); });
    } catch (const std::exception&) {
      // Fewer workers, or none: spawn then runs tasks on its caller.
      --state_->workers;
      break;
    }
  }
}

Runtime::~Runtime() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  // Dropping these jobs destroys their callbacks without calling them, so their done handlers
  // never run.
  state_->jobs.clear();  // cancelled: their tasks never answer
  state_->tasks_ready.notify_all();
  state_->jobs_ready.notify_all();
  // No new threads can start once stopping is set, because workers and blocking threads only leave
  // their loops here.
  state_->thread_gone.wait(lock,
                           [&] { return state_->workers == 0 && state_->blocking_threads == 0; });
}

Runtime& Runtime::shared() {
  static Runtime runtime;
  return runtime;
}

void Runtime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->workers > 0) {
      state_->tasks.push_back(std::move(task));
      state_->tasks_ready.notify_one();
      return;
    }
  }
  // A task only reads its arguments and hands its work to a job.
  task();
}

void Runtime::submit_job(Job job) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->next_job++;
    state_->jobs.emplace_back(id, std::move(job));
    // Example: one idle thread and a queue that now holds one job gives 1 >= 1, so that thread is
    // woken; with two queued jobs, 1 < 2, so a new thread is started.
    if (state_->idle_blocking >= static_cast<int>(state_->jobs.size())) {
      state_->jobs_ready.notify_one();
      return;
    }
    ++state_->blocking_threads;
    try {
      state_->start_thread([s = state_.get()] { s->block(); });
      return;
    } catch (const std::exception&) {
      --state_->blocking_threads;
      // Still the last in the queue: no thread took it while the lock was held.
      job = std::move(state_->jobs.back().second);
      state_->jobs.pop_back();
    }
  }
  // Called outside the lock with run false, so the job reports itself cancelled on the caller's
  // thread.
  job(id, false);
}

std::string Runtime::panic_text(std::uint64_t id, const char* message) {
  if (message == nullptr) return "task " + std::to_string(id) + " panicked";
  // The message is JSON-quoted, so "x" becomes "task 3 panicked with message \"x\"".
  return "task " + std::to_string(id) + " panicked with message " + compact(Json(message));
}

std::string Runtime::cancelled_text(std::uint64_t id) {
  return "task " + std::to_string(id) + " was cancelled";
}

}  // namespace parvo
