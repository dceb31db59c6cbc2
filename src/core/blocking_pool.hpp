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

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process's runtime.
  static Runtime& shared();

  // Runs `task` on a worker thread.
  void spawn(std::function<void()> task);

  // Runs `job` on a blocking thread; `done` gets its outcome: the value, or
  // the failure description. A job still queued when the runtime ends is
  // cancelled and `done` is not called.
  template <class T>
  void spawn_blocking(std::function<T()> job,
                      std::function<void(std::expected<T, std::string>)> done) {
    auto shared_done = std::make_shared<decltype(done)>(std::move(done));
    submit_job([job = std::move(job), shared_done](std::uint64_t id) {
      std::expected<T, std::string> outcome = std::unexpected(std::string());
      try {
        outcome = job();
      } catch (const std::exception& e) {
        outcome = std::unexpected(panic_text(id, e.what()));
      } catch (...) {
        outcome = std::unexpected(panic_text(id, nullptr));
      }
      (*shared_done)(std::move(outcome));
    });
  }

  static std::string panic_text(std::uint64_t id, const char* message);
  static std::string cancelled_text(std::uint64_t id);

 private:
  void submit_job(std::function<void(std::uint64_t)> job);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace parvo
