// Applies of different tools share no lock; only writes of the same file
// wait for each other.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "app/file_writes.hpp"
#include "core/utf8_path.hpp"
#include "support/call_command.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace parvo {
namespace {

using testing::Answer;
using testing::call_command;
using testing::TestEnv;

// Hermes's writer runs "hermes config set" four times with a limit of 30 s
// each: while it waits, a Codex apply is answered at once.
TEST(ParallelApplies, ACodexApplyIsAnsweredDuringASlowHermesApply) {
  TestEnv env;
  const fs::path held = env.write("held", "x");
  const fs::path running = env.root() / "hermes-running";
  const fs::path release = env.root() / "hermes-may-end";
  env.install_fake("hermes", {{"args", {"config", "set"}},
                              {"hold",
                               {{"path", to_utf8(held)},
                                {"ms", 10'000},
                                {"ready", to_utf8(running)},
                                {"release", to_utf8(release)}}}});
  auto hermes = std::async(std::launch::async, [] {
    return call_command("apply_tool_profile", R"({"toolId":"hermes","key":"sk-h","model":"m"})");
  });
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(running) && std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(hermes.wait_for(5ms), std::future_status::timeout) << hermes.get().text;
  }
  ASSERT_TRUE(fs::exists(running)) << "hermes never ran";

  const Answer codex =
      call_command("apply_tool_profile", R"({"toolId":"codex","key":"sk-c","model":"m"})");
  EXPECT_EQ(codex, (Answer{true, "true"}));
  EXPECT_EQ(hermes.wait_for(0s), std::future_status::timeout) << "Codex waited for Hermes";

  std::ofstream(release) << "";
  EXPECT_EQ(hermes.get(), (Answer{true, "true"}));
}

// Tools that write the same file share its lock; others do not.
TEST(ParallelApplies, ToolsThatShareAFileShareItsLock) {
  TestEnv env;
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"codex", "codexdesktop", true}, {"codebuddy", "workbuddy", true},
      {"claude", "claude", true},      {"hermes", "codex", false},
      {"gemini", "qwencode", false},   {"claude", "claudedesktop", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tool_files_key(c.a) == tool_files_key(c.b), c.same) << c.a << " " << c.b;
  }
  EXPECT_EQ(repair_files_key("config:codexdesktop"), tool_files_key("codex"));
  EXPECT_EQ(repair_files_key("runtime:node"), "");
}

}  // namespace
}  // namespace parvo
