/*
 * Starts a joinable pthread with the requested stack size and blocks until it ends; the name and
 * body reach the thread in a heap Start that the thread frees.
 */
#include <pthread.h>

#include <cstring>
#include <memory>

#include "host/startup_thread.hpp"

namespace parvo::host {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  // Linux keeps 15 characters of a thread name.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  return nullptr;
}

}  // namespace

Result<void> run_on_thread(const std::string& name, std::size_t stack_bytes,
                           std::function<void()> body) {
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr); e != 0) return fail(std::strerror(e));
  int e = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  auto start = std::make_unique<Start>(Start{name, std::move(body)});
  // Creation is tried only when the stack size was accepted; on either failure `start` is still
  // owned here and freed on return.
  if (e == 0) e = pthread_create(&thread, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (e != 0) return fail(std::strerror(e) + std::string(" (os error ") + std::to_string(e) + ")");
  start.release();  // the thread owns it now
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace parvo::host
