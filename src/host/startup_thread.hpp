// A thread with a chosen stack size, started and waited for: std::thread
// cannot set the stack size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace parvo::host {

inline constexpr std::size_t kStartupStack = 8 * 1024 * 1024;

// Runs `body` on a new thread named `name` with `stack_bytes` of stack and
// waits for it to end. Fails with the system's error when the thread cannot
// be created; `body` has not run then.
Result<void> run_on_thread(const std::string& name, std::size_t stack_bytes,
                           std::function<void()> body);

}  // namespace parvo::host
