/*
 * Builds the application context on a thread of its own with an 8 MiB stack, then builds and runs
 * the application, ending the process with a report on any failure.
 */
#include "host/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "host/app_context.hpp"
#include "host/application.hpp"
#include "host/startup_thread.hpp"

namespace parvo {
namespace {

[[noreturn]] void stop(const std::string& report, int code) {
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  std::exit(code);
}

}  // namespace

void run() {
  std::optional<host::AppContext> context;
  std::string panic;
  // run_on_thread joins before returning, so capturing these locals by reference holds; an
  // exception from create_context leaves the context empty and keeps its text.
  auto started = host::run_on_thread("parvo-context", host::kStartupStack, [&] {
    try {
      context = host::create_context();
    } catch (const std::exception& e) {
      panic = e.what();
    } catch (...) {
      panic = "unknown error";
    }
  });
  if (!started) stop("unable to create thread with 8MiB stack: " + started.error(), 101);
  if (!context) {
    stop("the generated application context panicked during creation: " + panic, 101);
  }

  auto app = host::Application::build(std::move(*context));
  if (!app) stop("failed to run pv tolvy: " + app.error(), 101);

  if (auto ran = app->run(); !ran) stop("Failed to setup app: " + ran.error(), 1);
}

int program_main() {
  run();
  return 0;
}

}  // namespace parvo
