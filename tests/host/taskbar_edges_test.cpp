/*
 * Tests how taskbar edges are found. autohide_edges picks a monitor's edges from the shell's
 * answers. TaskbarEdges learns those edges for every monitor on a refresh that asks the shell off
 * the caller's thread and reports through a callback; edges_of then answers from what was learnt.
 * maximised_area uses the learnt edges to keep a maximised window off a hidden bar's edge.
 */
#include "host/taskbar_edges.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace parvo::host {
namespace {

TEST(AutohideEdges, EveryMonitorGetsTheTaskbarsEdgeWhenTheShellNamesNone) {
  struct Case {
    const char* name;
    AppBarAnswers answers;
    unsigned expected;
  };
  // By the case names, the answers are the edge the shell names for the monitor, whether the
  // taskbar hides, and the taskbar's own edge. A named edge wins; without one, only a hiding
  // taskbar lends its edge.
  const Case cases[] = {
      {"named by the shell", {kBottom, true, kBottom}, kBottom},
      {"named, the taskbar elsewhere", {kLeft, true, kBottom}, kLeft},
      // Often what a monitor other than the primary gets.
      {"none named, the taskbar hides", {0, true, kBottom}, kBottom},
      {"none named, the taskbar stays", {0, false, kBottom}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(autohide_edges(c.answers), c.expected) << c.name;
}

// A shell with a 1920 x 1080 primary and a 1366 x 768 monitor to its right,
// the taskbar hiding itself at the bottom, and nothing named for either.
class TaskbarEdgesTest : public ::testing::Test {
 protected:
  const Rect primary{0, 0, 1920, 1080};
  const Rect secondary{1920, 0, 3286, 768};

  TaskbarEdges::Shell shell() {
    return {[this] {
              return std::vector<Rect>{primary, secondary};
            },
            [this](const Rect&) {
              std::lock_guard lock(mutex_);
              ++asked_;
              // Records any shell query made on the test's thread, which a refresh must not do.
              if (std::this_thread::get_id() == test_thread_) asked_on_test_thread_ = true;
              return AppBarAnswers{0, true, kBottom};
            }};
  }
  std::function<void()> counting() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++learnt_;
      changed_.notify_all();
    };
  }
  bool learnt(int n) {
    std::unique_lock lock(mutex_);
    // Waits at most 30 s, so a refresh that never reports fails the assertion instead of hanging
    // the test.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return learnt_ >= n; });
  }
  int asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int asked_ = 0;
  int learnt_ = 0;
  bool asked_on_test_thread_ = false;
  const std::thread::id test_thread_ = std::this_thread::get_id();
};

TEST_F(TaskbarEdgesTest, TheWindowReadsWhatWasLearntAndNeverAsksTheShell) {
  TaskbarEdges edges(shell());
  EXPECT_EQ(edges.edges_of(secondary), 0u);  // nothing learnt yet
  EXPECT_EQ(asked(), 0);

  edges.refresh(counting());
  ASSERT_TRUE(learnt(1));
  EXPECT_EQ(asked(), 2);
  EXPECT_FALSE(asked_on_test_thread_);
  // Maximised on the secondary monitor, the bar can still be brought up.
  std::vector<MonitorArea> monitors = {{primary, primary, 0}, {secondary, secondary, 0}};
  for (auto& m : monitors) m.autohide = edges.edges_of(m.monitor);
  // The maximised rectangle overhangs the secondary monitor by 8 on each side. The result is that
  // monitor's area with its bottom at 767 instead of 768, leaving one pixel for the hidden bar at
  // the bottom.
  EXPECT_EQ(maximised_area({1912, -8, 3294, 776}, monitors), (Rect{1920, 0, 3286, 767}));
  EXPECT_EQ(edges.edges_of(Rect{0, 0, 800, 600}), 0u);  // not a monitor learnt
  EXPECT_EQ(asked(), 2);
}

TEST(TaskbarEdges, ALaterRefreshWinsOverAnEarlierOneThatEndsAfterIt) {
  const Rect screen{0, 0, 1920, 1080};
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0, learnt = 0;
  bool release = false;
  const auto wait = [&](const auto& done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), done);
  };
  TaskbarEdges edges({[&] { return std::vector<Rect>{screen}; },
                      [&](const Rect&) {
                        std::unique_lock lock(mutex);
                        // The first ask hangs until let go, and answers what was true then.
                        if (++entered == 1) {
                          changed.notify_all();
                          changed.wait(lock, [&] { return release; });
                          return AppBarAnswers{kLeft, true, kLeft};
                        }
                        return AppBarAnswers{kTop, true, kTop};
                      }});
  const auto count = [&] {
    std::lock_guard lock(mutex);
    ++learnt;
    changed.notify_all();
  };
  edges.refresh(count);
  ASSERT_TRUE(wait([&] { return entered == 1; }));
  edges.refresh(count);
  ASSERT_TRUE(wait([&] { return learnt == 1; }));
  EXPECT_EQ(edges.edges_of(screen), kTop);
  {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  }
  // The earlier refresh still reports, but what it learnt is not kept.
  ASSERT_TRUE(wait([&] { return learnt == 2; }));
  EXPECT_EQ(edges.edges_of(screen), kTop);
}

}  // namespace
}  // namespace parvo::host
