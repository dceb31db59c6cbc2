/*
 * Tests RestartBudget, which allows at most a set number of takes within a sliding time window.
 */
#include "host/restart_budget.hpp"

#include <gtest/gtest.h>

namespace parvo::host {
namespace {

using namespace std::chrono_literals;

TEST(RestartBudget, AllowsSoManyWithinTheWindowAndMoreOnceTheyAgeOut) {
  RestartBudget budget(3, 1min);
  const auto t = RestartBudget::Clock::time_point{} + 1h;
  EXPECT_TRUE(budget.take(t));
  EXPECT_TRUE(budget.take(t + 10s));
  EXPECT_TRUE(budget.take(t + 20s));
  EXPECT_FALSE(budget.take(t + 30s)) << "a fourth within a minute";
  EXPECT_FALSE(budget.take(t + 59s));
  // A refused attempt is not counted: the first ages out at one minute.
  EXPECT_TRUE(budget.take(t + 60s));
  // Still counted here are the takes at t+10s, t+20s and t+60s, all within the minute, so this one
  // is refused; by t+90s the first two have aged out.
  EXPECT_FALSE(budget.take(t + 61s));
  EXPECT_TRUE(budget.take(t + 90s));
}

TEST(RestartBudget, FailuresSpreadOutAreAlwaysAllowed) {
  RestartBudget budget(3, 1min);
  auto t = RestartBudget::Clock::time_point{} + 1h;
  for (int i = 0; i < 10; ++i, t += 25s) EXPECT_TRUE(budget.take(t)) << i;
}

}  // namespace
}  // namespace parvo::host
