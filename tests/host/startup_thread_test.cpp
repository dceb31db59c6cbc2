/*
 * Tests run_on_thread. The body must run on a thread other than the caller's and be finished when
 * the call returns. The thread must get the stack size asked for. A size that cannot be had must
 * give an error without running the body.
 */
#include "host/startup_thread.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace parvo::host {
namespace {

// Touches `bytes` of stack, a page at a time.
[[gnu::noinline]] int use_stack(std::size_t bytes) {
  constexpr std::size_t kChunk = 64 * 1024;
  // volatile keeps the writes to each chunk from being optimised away, so the stack really is
  // touched.
  volatile char chunk[kChunk];
  std::memset(const_cast<char*>(chunk), 1, kChunk);
  // Each level adds a 1 from its chunk, so the result counts levels: 12 MiB in 64 KiB chunks is
  // 192.
  if (bytes <= kChunk) return chunk[0];
  return use_stack(bytes - kChunk) + chunk[kChunk - 1];
}

TEST(StartupThread, BodyRunsOnItsOwnThreadAndIsWaitedFor) {
  std::thread::id ran_on;
  bool done = false;
  auto started = run_on_thread("parvo-test", kStartupStack, [&] {
    ran_on = std::this_thread::get_id();
    done = true;
  });
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(done);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(StartupThread, StackHasTheSizeAskedFor) {
  // More than a default 8 MiB thread has: only a bigger stack survives this.
  int result = 0;
  auto started =
      run_on_thread("parvo-test", 24 * 1024 * 1024, [&] { result = use_stack(12 * 1024 * 1024); });
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(result, 12 * 1024 * 1024 / (64 * 1024));
}

TEST(StartupThread, ImpossibleStackIsReportedNotRun) {
  bool ran = false;
  auto started =
      run_on_thread("parvo-test", static_cast<std::size_t>(1) << 62, [&] { ran = true; });
  ASSERT_FALSE(started);
  EXPECT_FALSE(started.error().empty());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace parvo::host
