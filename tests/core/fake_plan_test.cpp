// The fake program answers only the runs its plan states, and a run it was
// not told of fails the test that made it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

using testing::TestEnv;

// Exit code these tests expect from the fake for a run its plan does not state; a case with it
// also expects the gtest failure that run causes.
constexpr int kUnexpectedExit = 99;
// Text the caught failure must contain for a case that expects an unexpected run.
constexpr const char* kUnexpectedVerdict = "got an unexpected call";

// Runs with no window and a 60 s limit; if no output comes back, it records a failure and returns
// exit -1 with empty output so the caller's checks still run.
os::ChildOutput run_fake(const fs::path& program, const std::vector<std::string>& args) {
  auto out =
      os::run_captured({to_utf8(program), args, {}, {}, os::kNoWindow}, std::chrono::seconds(60));
  EXPECT_TRUE(out.has_value());
  return out.value_or(os::ChildOutput{-1, {}, {}});
}

struct PlanCase {
  const char* what;
  const char* plan;  // the plan file's text
  std::vector<std::string> args;
  // Expected exit code of the run.
  int exit;  // kUnexpectedExit: the test that ran it fails
  const char* out = "";
};

// One fake, one run, in a TestEnv of its own that checks the fake when it ends.
void run_plan_case(const PlanCase& c) {
  TestEnv env;
  const fs::path fake = env.install_fake("tool");
  // Written as raw text over whatever install_fake put there, so plans that are not JSON or not an
  // object reach the fake exactly as listed.
  std::ofstream(env.bin() / "tool.fake", std::ios::binary) << c.plan;
  const os::ChildOutput got = run_fake(fake, c.args);
  EXPECT_EQ(got.exit_code, c.exit) << c.what;
  EXPECT_EQ(got.out, c.out) << c.what;
  // Beside the failure the TestEnv reports, the fake's own stderr must name the unexpected call.
  if (c.exit == kUnexpectedExit) {
    EXPECT_NE(got.err.find("unexpected call"), std::string::npos) << got.err;
  }
}

TEST(FakePlan, AnswersTheRunsItStatesAndFailsTheTestForOthers) {
  const std::string version = R"({"args": ["--version"], "stdout": "1.0"})";
  const std::string two_cases =
      R"({"cases": [{"args": ["config", "set"], "exit": 2}, {"args": ["config"], "exit": 3}]})";
  const std::string case_then_top =
      R"({"args": ["a"], "stdout": "top", "cases": [{"args": ["a", "b"], "stdout": "case"}]})";
  // A plan's args match a run whose arguments begin with them; cases are tried in order before the
  // top level, the first match wins, "any" takes runs no case matched, and a plan with neither
  // args nor any states no run, so its top-level exit is never used.
  const PlanCase cases[] = {
      {"stated run", version.c_str(), {"--version"}, 0, "1.0"},
      {"stated run with more arguments", version.c_str(), {"--version", "--json"}, 0, "1.0"},
      {"run without arguments", version.c_str(), {}, kUnexpectedExit},
      {"other argument", version.c_str(), {"-v"}, kUnexpectedExit},
      {"only some of the stated arguments", two_cases.c_str(), {"conf"}, kUnexpectedExit},
      {"first matching case", two_cases.c_str(), {"config", "set", "k"}, 2},
      {"later case", two_cases.c_str(), {"config", "get"}, 3},
      {"run no case states", two_cases.c_str(), {"login"}, kUnexpectedExit},
      {"case before top level", case_then_top.c_str(), {"a", "b"}, 0, "case"},
      {"top level after the cases", case_then_top.c_str(), {"a", "c"}, 0, "top"},
      {"neither", case_then_top.c_str(), {"b"}, kUnexpectedExit},
      {"any call, said so", R"({"any": true, "exit": 4, "stdout": "x"})", {"whatever"}, 4, "x"},
      {"any call beside cases",
       R"({"any": true, "cases": [{"args": ["a"], "exit": 5}]})",
       {"b"},
       0},
      {"case without arguments", R"({"cases": [{"exit": 0}]})", {"a"}, kUnexpectedExit},
      {"plan that states no run", R"({"stdout": "x"})", {}, kUnexpectedExit},
      {"empty plan", "{}", {"--version"}, kUnexpectedExit},
      {"top-level exit beside cases",
       R"({"cases": [{"args": ["a"]}], "exit": 1})",
       {"b"},
       kUnexpectedExit},
      {"run without arguments, stated", R"({"args": [], "exit": 6})", {}, 6},
      {"run with arguments where none are stated", R"({"args": []})", {"x"}, kUnexpectedExit},
      {"plan that is not JSON", R"({"args": [)", {}, kUnexpectedExit},
      {"plan that is not an object", R"(["a"])", {"a"}, kUnexpectedExit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only cases expecting an unexpected run are wrapped, so their failure is caught and checked
    // for the verdict instead of failing this test.
    if (c.exit == kUnexpectedExit) {
      EXPECT_NONFATAL_FAILURE(run_plan_case(c), kUnexpectedVerdict);
    } else {
      run_plan_case(c);
    }
  }
}

TEST(FakePlan, UnexpectedRunFailsTheTestWhereverTheFakeLives) {
  // In a folder of its own, under a name with an extension, and with its
  // calls log cleared by the test: the run is still reported.
  EXPECT_NONFATAL_FAILURE(
      {
        TestEnv env;
        const fs::path folder = env.root() / "stand-ins";
        run_fake(env.install_fake("where", {{"args", {"node"}}}, folder), {"go"});
        fs::remove(folder / "where.calls");
      },
      kUnexpectedVerdict);
  // The fake is named with an extension but must still read curl.fake; "-o x" does not begin with
  // the stated "-I", so the run is unexpected.
  EXPECT_NONFATAL_FAILURE(
      {
        TestEnv env;
        const fs::path fake = env.install_fake("curl.exe", {{"args", {"-I"}}});
        // Its plan, by its name without the extension.
        std::ofstream(env.bin() / "curl.fake") << R"({"args": ["-I"]})";
        run_fake(fake, {"-o", "x"});
      },
      kUnexpectedVerdict);
}

TEST(FakePlan, EachUnexpectedRunIsNamedWithItsArguments) {
  // The first run begins with the stated "query" and passes; only the second is reported, its
  // arguments as a JSON array with the backslash escaped.
  EXPECT_NONFATAL_FAILURE(
      {
        TestEnv env;
        const fs::path fake = env.install_fake("reg", {{"args", {"query"}}});
        run_fake(fake, {"query", "HKCU"});
        run_fake(fake, {"delete", "HKCU\\Environment", "/v", "K", "/f"});
      },
      R"(fake reg got an unexpected call: ["delete","HKCU\\Environment","/v","K","/f"])");
}

}  // namespace
}  // namespace parvo
