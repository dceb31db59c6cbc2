// The asynchronous runtime: a few task workers and a pool of blocking threads
// started on demand. A job runs once and ends completed or failed; a failure
// carries the runtime's description ("task 3 panicked with message \"x\"").
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace parvo {

// Starts a detached thread running `body`; throws (std::system_error) when
// the system cannot start one.
using ThreadStarter = std::function<void(std::function<void()> body)>;

void start_detached_thread(std::function<void()> body);

class Runtime {
 public:
  explicit Runtime(ThreadStarter start_thread = start_detached_thread);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process's runtime.
  static Runtime& shared();

  // Runs `task` on a worker thread, or on the calling thread when no worker
  // could be started.
  void spawn(std::function<void()> task);

  // Runs `job` on a blocking thread; `done` gets its outcome: the value, or
  // the failure description. A job that no thread can be started for fails
  // as cancelled at once. A job still queued when the runtime ends is
  // cancelled and `done` is not called.
  template <class T>
  void spawn_blocking(std::function<T()> job,
                      std::function<void(std::expected<T, std::string>)> done) {
    auto shared_done = std::make_shared<decltype(done)>(std::move(done));
    submit_job([job = std::move(job), shared_done](std::uint64_t id, bool run) {
      std::expected<T, std::string> outcome = std::unexpected(cancelled_text(id));
      if (run) {
        try {
          outcome = job();
        } catch (const std::exception& e) {
          outcome = std::unexpected(panic_text(id, e.what()));
        } catch (...) {
          outcome = std::unexpected(panic_text(id, nullptr));
        }
      }
      (*shared_done)(std::move(outcome));
    });
  }

  static std::string panic_text(std::uint64_t id, const char* message);
  static std::string cancelled_text(std::uint64_t id);

 private:
  // `run` is false when the job is given up before it ran.
  using Job = std::function<void(std::uint64_t id, bool run)>;
  void submit_job(Job job);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace parvo
