/*
 * Tests how the program learns the versions of installed tools and of Node.js. Each test builds
 * its own TestEnv, which installs fake programs that answer planned arguments with set output,
 * exit codes, delays or spawned children, and records every call for later checks. The string
 * parsers are checked on literal cases. The probes are checked through fake or real shims, direct
 * executables, failures and time limits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/process.hpp"
#include "core/tool_path.hpp"
#include "core/utf8_path.hpp"
#include "core/version_probe.hpp"
#include "exe_fixture.hpp"
#include "support/process_watch.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

using testing::install_exe;
using testing::kRoomyLimitSeconds;
using testing::TestEnv;
using Clock = std::chrono::steady_clock;

// The probe functions take paths as UTF-8 strings, so every installed path is passed through here.
std::string text(const fs::path& p) {
  return to_utf8(p);
}

// The cases fix the rules: blank leading lines are skipped and only the first line counts;
// lowercase leading 'v's are dropped but 'V' is kept; pieces without a dot, or not starting with a
// digit, are passed over, so "3.x" wins; a line with no such piece comes back whole, cut to 40
// characters rather than bytes (2 Han characters plus 38 'y').
TEST(ParseVersionToken, FirstVersionLikePieceOfTheFirstLine) {
  const std::string sixty(60, 'x');
  struct Case {
    std::string output;
    std::string want;
  };
  const Case cases[] = {
      {"2.1.3", "2.1.3"},
      {"2.1.3 (Claude Code)", "2.1.3"},
      {"codex-cli 0.46.0", "0.46.0"},
      {"v22.19.0", "22.19.0"},
      {"vv1.2", "1.2"},
      {"V1.2", "V1.2"},
      {"\n  \r\n\topencode 1.0.5\nlater 9.9", "1.0.5"},
      {"opencode version unknown", "opencode version unknown"},
      {sixty, std::string(40, 'x')},
      {"版本" + std::string(50, 'y'), "版本" + std::string(38, 'y')},  // characters, not bytes
      {"tool\xE3\x80\x80"
       "3.4.5",
       "3.4.5"},  // ideographic space
      {"build 12 .5 x1.2 3.x", "3.x"},
      {"1.0\n2.0", "1.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version_token(c.output), c.want) << c.output;
}

// Editors, desktop apps, a differently cased id and the empty id all have no command, so the id
// match is exact.
TEST(ToolCommandName, OnlyTheCommandLineToolsHaveOne) {
  struct Case {
    const char* id;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"claude", "claude"},        {"qwencode", "qwen"},       {"deepseekharness", "dsh"},
      {"aider", "aider"},          {"codebuddy", "codebuddy"}, {"hermes", "hermes"},
      {"cursor", std::nullopt},    {"vscode", std::nullopt},   {"claudedesktop", std::nullopt},
      {"workbuddy", std::nullopt}, {"Claude", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tool_command_name(c.id), c.want) << c.id;
}

// When no path is found, or the found file is not an .exe (".exe.bak" included), the probe runs
// "<command> --version" through cmd /C, and all three lookups here make one cmd call each.
TEST(ProbeToolVersion, ShimsRunThroughTheCommandInterpreterOnTheToolPath) {
  TestEnv env;
  env.install_fake(
      "cmd",
      {{"cases",
        Json::array({{{"args", {"/C", "claude --version"}}, {"stdout", "2.1.3 (Claude Code)\r\n"}},
                     {{"args", {"/C", "qwen --version"}}, {"exit", 1}}})}});
  // Read before probing: with nothing found, the child's PATH must be exactly this value.
  const std::string expected_path = tool_path();
  for (const std::optional<std::string>& found :
       {std::optional<std::string>(), std::optional<std::string>("C:/npm/claude.cmd"),
        std::optional<std::string>("C:/x/claude.exe.bak")}) {
    const ProbeResult r = probe_tool_version("claude", found, 12);
    EXPECT_EQ(r.version, "2.1.3") << found.value_or("(none)");
    EXPECT_FALSE(r.broken);
  }
  const auto calls = env.calls("cmd");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["args"], Json::array({"/C", "claude --version"}));
  EXPECT_EQ(calls[0]["env"]["PATH"], expected_path);
  // A found shim's folder comes right after the system folders, spelt as
  // PATH folders are (with backslashes on Windows).
  const std::string slash = fs::path::preferred_separator == '\\' ? "\\" : "/";
  EXPECT_EQ(calls[1]["env"]["PATH"], safe_path("C:" + slash + "npm;" + expected_path));
  EXPECT_EQ(calls[2]["env"]["PATH"], safe_path("C:" + slash + "x;" + expected_path));
  // "qwencode" probes as "qwen", and its exit code of 1 marks the tool broken.
  EXPECT_EQ(probe_tool_version("qwencode", std::nullopt, 12).broken, true);  // "qwen" exits 1
  EXPECT_EQ(env.calls("cmd").back()["args"], Json::array({"/C", "qwen --version"}));
}

// The extension check ignores case: both spellings run directly with "--version", and cmd is never
// called.
TEST(ProbeToolVersion, ExeFilesRunDirectly) {
  TestEnv env;
  const fs::path folder = env.home() / ".local" / "bin";
  for (const char* extension : {".exe", ".EXE"}) {
    const fs::path exe = install_exe(
        env, folder, "zeroclaw",
        {{"args", Json::array({"--version"})}, {"stdout", "zeroclaw 0.1.7\n"}}, extension);
    const ProbeResult r = probe_tool_version("zeroclaw", text(exe), 12);
    EXPECT_EQ(r.version, "0.1.7") << extension;
    EXPECT_FALSE(r.broken);
    // Removed so that the second extension's file is the only zeroclaw in the folder.
    fs::remove(exe);
  }
  const auto calls = env.calls("zeroclaw", folder);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["args"], Json::array({"--version"}));
  EXPECT_TRUE(env.calls("cmd").empty());
}

// The cases show how output is used. Whitespace is trimmed. Stderr is used only when stdout is
// empty. A non-zero exit means broken even after a version was printed. Blank output gives no
// version without being broken. Bytes that are not valid UTF-8 do not stop the token from being
// found.
TEST(ProbeToolVersion, OutcomesOfTheRun) {
  TestEnv env;
  const fs::path folder = env.home() / "tools";
  struct Case {
    const char* name;
    Json plan;
    std::optional<std::string> version;
    bool broken;
  };
  const Case cases[] = {
      {"printed", {{"stdout", "  \n v1.4.2 \n"}}, "1.4.2", false},
      {"stderr_only", {{"stderr", "gemini 0.9.1"}}, "0.9.1", false},
      {"stdout_wins", {{"stdout", "1.0.0"}, {"stderr", "2.0.0"}}, "1.0.0", false},
      {"fails_after_printing", {{"stdout", "1.0.0"}, {"exit", 1}}, std::nullopt, true},
      {"silent", {{"stdout", " \r\n"}}, std::nullopt, false},
      {"bytes", {{"stdout_hex", "766572ff20322e302e31"}}, "2.0.1", false},  // "ver\xFF 2.0.1"
  };
  for (const auto& c : cases) {
    Json plan = c.plan;
    plan["args"] = {"--version"};
    const fs::path exe = install_exe(env, folder, c.name, plan);
    const ProbeResult r = probe_tool_version("claude", text(exe), 12);
    EXPECT_EQ(r.version, c.version) << c.name;
    EXPECT_EQ(r.broken, c.broken) << c.name;
  }
  // A missing file is broken, and so is a shim probe when this environment installs no cmd.
  EXPECT_TRUE(probe_tool_version("claude", text(folder / "missing.exe"), 12).broken);
  EXPECT_TRUE(probe_tool_version("claude", std::nullopt, 12).broken);  // no command interpreter
  // "cursor" has no command name, so nothing runs: the count of 1 is the loop's own call.
  const ProbeResult editor = probe_tool_version("cursor", text(folder / "printed.exe"), 12);
  EXPECT_FALSE(editor.version || editor.broken);
  EXPECT_EQ(env.calls("printed", folder).size(), 1u);  // the editor ran nothing
}

// A timeout is not a failure. The bounds show the probe waited out its 1-second limit and did not
// wait for the 20-second sleep.
TEST(ProbeToolVersion, ProbeStillRunningAtTheLimitHasNoVersionAndIsNotBroken) {
  TestEnv env;
  const fs::path exe =
      install_exe(env, env.home() / "slow", "slow",
                  {{"args", Json::array({"--version"})}, {"sleep_ms", 20000}, {"stdout", "1.0.0"}});
  const auto start = Clock::now();
  const ProbeResult r = probe_tool_version("claude", text(exe), 1);
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(r.version, std::nullopt);
  EXPECT_FALSE(r.broken);
  EXPECT_GE(elapsed, std::chrono::seconds(1));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// Ending only the direct child would leave node running. The probe must end every process that the
// shim started.
TEST(ProbeToolVersion, HungProbeThroughAShimEndsTheProgramTheShimStarted) {
  TestEnv env;
  const fs::path pid_file = env.root() / "node.pid";
  const fs::path node =
      install_exe(env, env.root() / "nodejs", "node",
                  // The shim passes its arguments on; the fake cmd none.
                  {{"args", testing::kWindows ? Json::array({"--version"}) : Json::array()},
                   {"pid_file", text(pid_file)},
                   {"sleep_ms", 60000}});
#ifdef _WIN32
  // The system's cmd runs the shim, which runs node, as npm's shims do.
  std::ofstream(env.bin() / "claude.cmd", std::ios::binary) << "@\"" << text(node) << "\" %*\r\n";
#else
  // Off Windows, a fake cmd stands in for the shim by spawning node and then sleeping.
  env.install_fake(
      "cmd", {{"args", {"/C", "claude --version"}}, {"spawn", text(node)}, {"sleep_ms", 60000}});
#endif
  // Long enough for cmd, the shim and node to start under Wine on a busy machine.
  const ProbeResult r = probe_tool_version("claude", std::nullopt, 10);
  EXPECT_EQ(r.version, std::nullopt);
  EXPECT_FALSE(r.broken);
  // The wait is zero because node must have written its pid before the probe returned.
  const auto pid = testing::read_pid(pid_file, std::chrono::seconds(0));
  ASSERT_TRUE(pid.has_value()) << "node did not start within the limit";
  // If node survives, the test ends it itself so that it does not leak, then fails.
  const bool ended = testing::process_ends(*pid, std::chrono::seconds(10));
  if (!ended) testing::end_process(*pid);
  EXPECT_TRUE(ended) << "node outlived the probe";
}

// The exit code is ignored and CRLF is trimmed. A blank first stdout line makes stderr's line the
// answer, not "second".
TEST(ReadVersionLine, FirstLineOfOutputWhateverTheExitCode) {
  TestEnv env;
  struct Case {
    const char* name;
    Json plan;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"go",
       {{"stdout", "go version go1.22.1 windows/amd64\r\n"}},
       "go version go1.22.1 windows/amd64"},
      {"py", {{"stderr", "Python 3.12.1\n"}, {"exit", 2}}, "Python 3.12.1"},
      {"blank_first", {{"stdout", "\nsecond"}, {"stderr", "err line"}}, "err line"},
      {"nothing", Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    Json plan = c.plan;
    plan["args"] = {"version"};
    EXPECT_EQ(
        read_version_line(text(env.install_fake(c.name, plan)), "version", kRoomyLimitSeconds),
        c.want)
        << c.name;
  }
  EXPECT_EQ(env.calls("go")[0]["args"], Json::array({"version"}));
  // A program that cannot start gives no line rather than an error.
  EXPECT_EQ(read_version_line(text(env.bin() / "missing"), "-v", kRoomyLimitSeconds), std::nullopt);

  // Still running at its limit: killed, and no line.
  const fs::path slow = env.install_fake(
      "slow",
      {{"args", Json::array({"version"})}, {"stdout", "go version go1.22.1"}, {"sleep_ms", 60000}});
  const auto start = Clock::now();
  // A 1-second limit on a 60-second sleep: the printed line is dropped and the program is killed
  // well before the sleep ends.
  EXPECT_EQ(read_version_line(text(slow), "version", 1), std::nullopt);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(30));
}

// Leading 'v'/'V' letters, blanks around dots and '+' signs are accepted. A missing or non-numeric
// minor reads as 0, as in " vV23. x .1 ". A minus sign, an empty line, a non-numeric start or a
// major beyond 64 bits gives nothing.
TEST(NodeVersion, MajorAndMinorOfTheVersionLine) {
  using V = std::pair<std::uint64_t, std::uint64_t>;
  struct Case {
    const char* line;
    std::optional<V> want;
  };
  const Case cases[] = {
      {"v22.19.0", V{22, 19}},
      {"v22.18.5", V{22, 18}},
      {"22.20.0", V{22, 20}},
      {"v22", V{22, 0}},
      {" vV23. x .1 ", V{23, 0}},
      {"v+21.+7.3", V{21, 7}},
      {"v 20 . 11", V{20, 11}},
      {"node.22", std::nullopt},
      {"v-1.2", std::nullopt},
      {"", std::nullopt},
      {"v99999999999999999999.1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_node_version(c.line), c.want) << c.line;

  struct Outdated {
    std::uint64_t major, minor;
    bool want;
  };
  // Per these cases, versions below 22.19 are outdated and 22.19 or later is not, across majors.
  for (const auto& c : {Outdated{22, 18, true}, Outdated{22, 19, false}, Outdated{22, 20, false},
                        Outdated{21, 7, true}, Outdated{23, 0, false}, Outdated{22, 0, true}}) {
    EXPECT_EQ(node_outdated(c.major, c.minor), c.want) << c.major << "." << c.minor;
  }
}

TEST(NodeVersion, NodeFoundOnPathOrThroughItsTemplates) {
  TestEnv env;
  // A fresh environment has no node anywhere.
  EXPECT_EQ(node_version(kRoomyLimitSeconds), std::nullopt);
  env.install_fake("node", {{"args", Json::array({"-v"})}, {"stdout", "v21.7.3\r\n"}});
  EXPECT_EQ(node_version(kRoomyLimitSeconds), (std::pair<std::uint64_t, std::uint64_t>{21, 7}));
  EXPECT_EQ(env.calls("node")[0]["args"], Json::array({"-v"}));
  env.install_fake("node", {{"args", Json::array({"-v"})}, {"stdout", "unknown"}});
  // Output that does not parse counts as no node.
  EXPECT_EQ(node_version(kRoomyLimitSeconds), std::nullopt);
  // The mirror's Node.js, which the tools run before the one on PATH.
  install_exe(env, env.local_app_data() / "parvo-node" / "node-v22.20.0-win-x64", "node",
              {{"args", Json::array({"-v"})}, {"stdout", "v22.20.0\n"}});
  // The node on PATH still prints "unknown", so 22.20 can only come from the copy under local app
  // data, which is checked before PATH.
  EXPECT_EQ(node_version(kRoomyLimitSeconds), (std::pair<std::uint64_t, std::uint64_t>{22, 20}));
}

}  // namespace
}  // namespace parvo
