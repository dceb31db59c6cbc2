/*
 * Tests tool and runtime detection: is_tool_installed, is_tool_healthy, scan_tool_versions,
 * detect_runtime and the commands built on them. Fake programs installed through TestEnv replay a
 * JSON plan of expected args, output, delay and exit code. cmd_plan builds such a plan for a fake
 * command interpreter, so each "<name> --version" probe gets a scripted answer. Some tests run the
 * invoke driver as a child process and compare its printed JSON. Platform branches use the system
 * command interpreter on Windows and a fake one elsewhere.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/catalog.hpp"
#include "core/detection_commands.hpp"
#include "core/locate.hpp"
#include "core/process.hpp"
#include "core/runtime_detection.hpp"
#include "core/utf8_path.hpp"
#include "core/version_probe.hpp"
#include "exe_fixture.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

using testing::install_exe;
using testing::install_shim;
using testing::kRoomyLimitSeconds;
using testing::TestEnv;
using Clock = std::chrono::steady_clock;

// What a command interpreter answers for "<name> --version".
struct Probe {
  // name is the command probed, out its standard output, sleep_ms a delay before answering and
  // exit its status.
  std::string name;
  std::string out;
  int sleep_ms = 0;
  int exit = 0;
};

// Each row becomes one case keyed on the interpreter's args. For example, {"claude", "2.1.3"}
// expects ["/C", "claude --version"] and prints "2.1.3" with status 0.
Json cmd_plan(const std::vector<Probe>& rows) {
  Json cases = Json::array();
  for (const auto& [name, out, sleep_ms, exit] : rows) {
    cases.push_back({{"args", {"/C", name + " --version"}},
                     {"stdout", out},
                     {"sleep_ms", sleep_ms},
                     {"exit", exit}});
  }
  return {{"cases", cases}};
}

struct Invoked {
  int exit_code = -1;
  std::string out;
};

Invoked invoke(const std::vector<std::string>& args) {
  // If the driver cannot be run, the result keeps exit_code -1 and empty output, so the
  // expectations fail instead of the test crashing.
  auto run = run_with_timeout({PARVO_INVOKE_PROGRAM, args, {}, {}, os::kNoWindow}, 60);
  if (!run) return {};
  return {run->exit_code, run->out};
}

TEST(IsToolInstalled, FoundFlagOrUnsupportedTool) {
  TestEnv env;
  EXPECT_EQ(is_tool_installed("claude"), false);
  env.install_fake("claude");
  EXPECT_EQ(is_tool_installed("claude"), true);
  // aider has a settings file but is no detectable tool here, so both checks refuse it, like wrong
  // case or an empty id.
  for (const char* id : {"aider", "Claude", ""}) {
    EXPECT_EQ(is_tool_installed(id).error(), "不支持的工具") << id;
    EXPECT_EQ(is_tool_healthy(id).error(), "不支持的工具") << id;
  }
}

TEST(IsToolHealthy, ToolInstalledWithPnpmIsProbedWhereItWasFound) {
#ifndef _WIN32
  GTEST_SKIP() << "needs the Windows command interpreter";
#endif
  TestEnv env;
  // pnpm's folder is no tool folder; the real cmd finds the shim only when
  // the probe's PATH holds the folder detection found it in.
  for (const char* id : {"codebuddy", "deepseekharness"}) {
    // The shim is named after the tool's command, and placed in a folder under LOCALAPPDATA that
    // is not a tool folder.
    const std::string command = tool_command_name(id).value();
    const fs::path shim = env.local_app_data() / "pnpm" / (command + ".cmd");
    fs::create_directories(shim.parent_path());
    std::ofstream(shim, std::ios::binary) << "@echo " << command << " 1.4.2\r\n";
    EXPECT_EQ(is_tool_installed(id), true) << id;
    EXPECT_EQ(is_tool_healthy(id), true) << id;
    // A probe given the found path and a 12-second limit reads the shim's echoed version and is
    // not broken.
    const ProbeResult r = probe_tool_version(id, to_utf8(shim), 12);
    EXPECT_EQ(r.version, "1.4.2") << id;
    EXPECT_FALSE(r.broken) << id;
  }
}

TEST(IsToolHealthy, FoundAndAnsweringItsVersion) {
  TestEnv env;
  // codex prints nothing and gemini exits 1. Either makes a found tool unhealthy, so healthy needs
  // a found tool that answers a version.
  env.install_fake("cmd", cmd_plan({{"claude", "2.1.3"}, {"codex", ""}, {"gemini", "", 0, 1}}));
  EXPECT_EQ(is_tool_healthy("claude"), false);  // not found
  install_shim(env, "claude");
  install_shim(env, "codex");
  install_shim(env, "gemini");  // its probe exits 1
  EXPECT_EQ(is_tool_healthy("claude"), true);
  EXPECT_EQ(is_tool_healthy("codex"), false);
  EXPECT_EQ(is_tool_healthy("gemini"), false);
  // Editors and desktop applications have no command name, found or not.
  env.install_fake("cursor");
  env.write("AppData/Local/Programs/ClawX/ClawX.exe", "");
  EXPECT_EQ(is_tool_installed("cursor"), true);
  EXPECT_EQ(is_tool_healthy("cursor"), false);
  EXPECT_EQ(is_tool_healthy("clawx"), false);
}

TEST(ScanToolVersions, FoundToolsWithACommandInCatalogueOrder) {
  TestEnv env;
  // The first tool answers last: records still come in catalogue order.
  env.install_fake("cmd", cmd_plan({{"claude", "2.1.3 (Claude Code)", 600},
                                    {"gemini", ""},
                                    {"opencode", "", 0, 1},
                                    {"dsh", "dsh v0.3.1"}}));
  for (const char* name : {"claude", "gemini", "dsh", "opencode"}) install_shim(env, name);
  env.install_fake("code");
  install_exe(env, env.home() / ".local" / "bin", "zeroclaw",
              {{"args", Json::array({"--version"})}, {"stdout", "zeroclaw 0.1.7"}});
  env.write("AppData/Local/Programs/WorkBuddy/WorkBuddy.exe", "");  // no command: never listed

  auto versions = scan_tool_versions();
  ASSERT_TRUE(versions.has_value());
  EXPECT_EQ(compact(to_json(*versions)),
            R"([{"id":"claude","version":"2.1.3","broken":false},)"
            R"({"id":"gemini","version":null,"broken":false},)"
            R"({"id":"opencode","version":null,"broken":true},)"
            R"({"id":"zeroclaw","version":"0.1.7","broken":false},)"
            R"({"id":"vscode","version":null,"broken":false},)"
            R"({"id":"deepseekharness","version":"0.3.1","broken":false}])");
}

TEST(ScanToolVersions, ProbesRunSideBySide) {
  TestEnv env;
  // Four probes each sleep 1500 ms, so run one after another they take about 6 seconds.
  const int kSleepMs = 1500;
  const std::vector<std::pair<std::string, std::string>> tools = {
      {"claude", "claude"}, {"codex", "codex"}, {"gemini", "gemini"}, {"qwencode", "qwen"}};
  std::vector<Probe> rows;
  for (const auto& [id, name] : tools) {
    rows.push_back({name, name + " 1.0.0", kSleepMs});
    install_shim(env, name);
  }
  env.install_fake("cmd", cmd_plan(rows));

  auto single_total = Clock::duration::zero();
  for (const auto& [id, name] : tools) {
    const auto start = Clock::now();
    EXPECT_EQ(probe_tool_version(id, std::nullopt, 12).version, "1.0.0");
    single_total += Clock::now() - start;
  }
  const auto start = Clock::now();
  auto versions = scan_tool_versions();
  const auto scan = Clock::now() - start;
  ASSERT_TRUE(versions.has_value());
  ASSERT_EQ(versions->size(), tools.size());
  for (const auto& v : *versions) EXPECT_EQ(v.version, "1.0.0") << v.id;

  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // The timings are printed only for information; the two EXPECTs below do the checking.
  std::cout << "scan of " << tools.size()
            << " probes: " << duration_cast<milliseconds>(scan).count()
            << " ms; the same probes one after another: "
            << duration_cast<milliseconds>(single_total).count() << " ms\n";
  // The scan cannot beat one probe's delay, and it must stay under 60% of the serial total, which
  // only overlapping probes can achieve.
  EXPECT_GE(scan, milliseconds(kSleepMs));
  // One after another would take the whole sum.
  EXPECT_LT(scan, single_total * 6 / 10);
}

TEST(ScanToolVersions, RelativePathFolderGivesShimsAndProgramsOneState) {
  TestEnv env;
  // PATH is given the relative folder rel/bin. It resolves only while the working folder is
  // env.root().
  const fs::path folder = env.root() / "rel" / "bin";
#ifdef _WIN32
  // The system's cmd, run in the system folder, must find the shim.
  fs::create_directories(folder);
  const fs::path claude = folder / "claude.cmd";
  std::ofstream(claude, std::ios::binary) << "@echo 2.1.3\r\n";
  env.set("PATH", "rel\\bin;" + to_utf8(env.bin()));
#else
  const fs::path claude = env.install_fake("claude", {}, folder);
  env.install_fake("cmd", cmd_plan({{"claude", "2.1.3"}}));
  env.set("PATH", "rel/bin:" + to_utf8(env.bin()));
#endif
  env.set("PATHEXT", ".COM;.EXE;.BAT;.CMD");
  const fs::path zeroclaw =
      install_exe(env, folder, "zeroclaw",
                  {{"args", Json::array({"--version"})}, {"stdout", "zeroclaw 0.1.7"}}, ".EXE");

  const fs::path was = fs::current_path();
  // The working folder is restored before any ASSERT, so a failure cannot leave it changed for
  // later tests.
  fs::current_path(env.root());
  const auto claude_at = locate_tool(*find_tool(tool_catalog(), "claude"));
  const auto zeroclaw_at = locate_tool(*find_tool(tool_catalog(), "zeroclaw"));
  auto versions = scan_tool_versions();
  fs::current_path(was);

  for (const auto& [at, file] : {std::pair{claude_at, claude}, std::pair{zeroclaw_at, zeroclaw}}) {
    ASSERT_TRUE(at.found) << to_utf8(file);
    // locate_tool must turn the relative PATH entry into an absolute path to the installed file.
    EXPECT_TRUE(to_path(at.path).is_absolute()) << at.path;
    EXPECT_TRUE(fs::equivalent(to_path(at.path), file)) << at.path;
  }
  ASSERT_TRUE(versions.has_value());
  EXPECT_EQ(compact(to_json(*versions)), R"([{"id":"claude","version":"2.1.3","broken":false},)"
                                         R"({"id":"zeroclaw","version":"0.1.7","broken":false}])");
#ifndef _WIN32
  // The probe's PATH holds the folder detection found, absolute.
  const std::string probe_path = env.calls("cmd").at(0)["env"]["PATH"];
  // The probe's PATH is joined with ';' even here, and it holds the absolute form of the found
  // folder.
  EXPECT_NE(probe_path.find(";" + to_utf8(folder) + ";"), std::string::npos) << probe_path;
#endif
}

TEST(DetectRuntime, FoundProgramWithItsRawVersionLine) {
  TestEnv env;
  const auto rows = runtime_catalog();
  // An id not in the catalogue gives a default RuntimeEntry.
  auto row = [&](const char* id) {
    for (const auto& r : rows) {
      if (r.id == id) return r;
    }
    return RuntimeEntry{};
  };

  EnvironmentStatus go = detect_runtime(row("go"), kRoomyLimitSeconds);
  EXPECT_FALSE(go.installed);
  EXPECT_EQ(go.version, std::nullopt);
  env.install_fake("go", {{"args", Json::array({"version"})},
                          {"stdout", "go version go1.22.1 windows/amd64\r\n"}});
  go = detect_runtime(row("go"), kRoomyLimitSeconds);
  EXPECT_TRUE(go.installed);
  // The version is the program's first output line with its trailing CR LF removed, kept unparsed.
  EXPECT_EQ(go.version, "go version go1.22.1 windows/amd64");
  EXPECT_EQ(go.name, "Go");
  EXPECT_EQ(go.note, "PicoClaw 需要");

  // Found only through the registry Path values.
  env.install_fake("reg", {{"args", Json::array({"query"})},
                           {"stdout",
                            "\r\nHKEY_CURRENT_USER\\Environment\r\n    Path    REG_SZ    "
                            "%USERPROFILE%/cargo-bin\r\n"}});
  install_exe(env, env.home() / "cargo-bin", "cargo",
              {{"args", Json::array({"--version"})}, {"stdout", "cargo 1.80.0 (abc 2024-07-01)"}});
  const EnvironmentStatus rust = detect_runtime(row("rust"), kRoomyLimitSeconds);
  EXPECT_TRUE(rust.installed);
  EXPECT_EQ(rust.version, "cargo 1.80.0 (abc 2024-07-01)");

  // Found but silent: installed without a version.
  install_exe(env, env.local_app_data() / "Microsoft" / "WindowsApps", "winget",
              {{"args", Json::array({"--version"})}});
  // A program that prints nothing still counts as installed, with a null version.
  const EnvironmentStatus winget = detect_runtime(row("winget"), kRoomyLimitSeconds);
  EXPECT_TRUE(winget.installed);
  EXPECT_EQ(winget.version, std::nullopt);
  EXPECT_FALSE(winget.can_install);
}

TEST(DetectRuntime, PythonMustPassItsVersionCheck) {
  TestEnv env;
  // Index 1 is the python row, as the catalogue order in the check_environments output below
  // confirms.
  RuntimeEntry python = runtime_catalog()[1];
  env.install_fake(
      "python", {{"args", Json::array({"--version"})}, {"stdout", "Python 3.12.1"}, {"exit", 1}});
  // python prints a version but exits 1, so it is rejected. py prints only to standard error and
  // is accepted.
  EXPECT_FALSE(detect_runtime(python, kRoomyLimitSeconds).installed);
  env.install_fake("py", {{"args", Json::array({"--version"})}, {"stderr", "Python 3.13.0\n"}});
  const EnvironmentStatus found = detect_runtime(python, kRoomyLimitSeconds);
  EXPECT_TRUE(found.installed);
  EXPECT_EQ(found.version, "Python 3.13.0");
  EXPECT_FALSE(found.outdated);
}

TEST(DetectRuntime, NodeOutdatedBelow22Point19) {
  TestEnv env;
  const RuntimeEntry node = runtime_catalog()[0];
  struct Case {
    const char* printed;
    bool outdated;
  };
  // The threshold is 22.19: "v22.18.5" and "v21.7.3" are outdated, and so is "v22" with no minor.
  // Unparseable output such as "vx.1" or "" is not flagged.
  const Case cases[] = {{"v22.18.5", true}, {"v22.19.0", false}, {"v22.20.0", false},
                        {"v21.7.3", true},  {"v23.0.0", false},  {"v22", true},
                        {"vx.1", false},    {"", false}};
  for (const auto& c : cases) {
    env.install_fake("node",
                     {{"args", Json::array({"-v"})}, {"stdout", std::string(c.printed) + "\n"}});
    const EnvironmentStatus s = detect_runtime(node, kRoomyLimitSeconds);
    EXPECT_TRUE(s.installed) << c.printed;
    EXPECT_EQ(s.outdated, c.outdated) << c.printed;
  }
  fs::remove(env.program_path("node"));
  // With node gone, nothing is installed and nothing is flagged outdated.
  EXPECT_FALSE(detect_runtime(node, kRoomyLimitSeconds).outdated);
}

// A tool's console finds Node.js in the install folders before PATH: the
// runtime page reports that one, so an upgrade that put the mirror's Node.js
// there is seen, and an old one there that the tools run is not hidden by a
// newer one on PATH.
TEST(DetectRuntime, NodeIsTheOneTheToolsRun) {
  const RuntimeEntry node = runtime_catalog()[0];
  struct Case {
    const char* name;
    const char* on_path;        // node on this process's PATH, or nothing
    const char* program_files;  // %ProgramFiles%\nodejs\node.exe
    const char* mirror;         // the mirror's Node.js under LOCALAPPDATA
    const char* version;
    bool outdated;
  };
  const Case cases[] = {
      {"old one in Program Files, newer on PATH", "v24.1.0", "v18.20.0", nullptr, "v18.20.0", true},
      {"mirror's after an upgrade, old on PATH", "v18.20.0", nullptr, "v22.20.0", "v22.20.0",
       false},
      {"mirror's before Program Files", nullptr, "v18.20.0", "v22.20.0", "v22.20.0", false},
      {"only on PATH", "v21.7.3", nullptr, nullptr, "v21.7.3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh TestEnv so fakes from earlier cases do not remain.
    TestEnv env;
    // ProgramFiles is pointed into the test root so the real system folder is never searched.
    env.set("ProgramFiles", to_utf8(env.root() / "pf"));
    auto says = [](const char* v) {
      return Json{{"args", Json::array({"-v"})}, {"stdout", std::string(v) + "\n"}};
    };
    if (c.on_path) env.install_fake("node", says(c.on_path));
    if (c.program_files)
      install_exe(env, env.root() / "pf" / "nodejs", "node", says(c.program_files));
    if (c.mirror) {
      install_exe(env, env.local_app_data() / "parvo-node" / "node-v22.20.0-win-x64", "node",
                  says(c.mirror));
    }
    const EnvironmentStatus s = detect_runtime(node, kRoomyLimitSeconds);
    EXPECT_TRUE(s.installed);
    EXPECT_EQ(s.version, c.version);
    EXPECT_EQ(s.outdated, c.outdated);
    // node_version must pick the same program detect_runtime reports.
    EXPECT_EQ(node_version(kRoomyLimitSeconds), parse_node_version(c.version));
  }
}

TEST(Commands, AnsweredThroughTheCommandTable) {
  TestEnv env;
  // An unsupported id prints bare text with status 1, while booleans print as JSON true or false.
  Invoked unknown = invoke({"is_tool_installed", R"({"toolId":"aider"})"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, "不支持的工具");
  EXPECT_EQ(invoke({"is_tool_healthy", R"({"toolId":"nope"})"}).out, "不支持的工具");
  install_shim(env, "claude");
  EXPECT_EQ(invoke({"is_tool_installed", R"({"toolId":"claude"})"}).out, "true");
  // No version: natively there is no cmd; under Wine the shim prints nothing.
  EXPECT_EQ(invoke({"is_tool_healthy", R"({"toolId":"claude"})"}).out, "false");

  env.install_fake("node", {{"args", Json::array({"-v"})}, {"stdout", "v22.18.5\n"}});
  env.install_fake(
      "go", {{"args", Json::array({"version"})}, {"stdout", "go version go1.22.1 linux/amd64\n"}});
  // python exits 1, so it shows as not installed. Rows keep catalogue order: node, python, rust,
  // go, winget.
  env.install_fake("python", {{"args", Json::array({"--version"})}, {"exit", 1}});
  const Invoked environments = invoke({"check_environments"});
  EXPECT_EQ(environments.exit_code, 0);
  EXPECT_EQ(
      environments.out,
      R"j([{"id":"node","name":"Node.js","note":"命令行工具(Claude/Codex/Gemini 等)需要",)j"
      R"j("installed":true,"version":"v22.18.5","canInstall":true,"outdated":true},)j"
      R"j({"id":"python","name":"Python","note":"Aider / Hermes / Nanobot 需要",)j"
      R"j("installed":false,"version":null,"canInstall":true,"outdated":false},)j"
      R"j({"id":"rust","name":"Rust","note":"可选，少数源码编译型工具用",)j"
      R"j("installed":false,"version":null,"canInstall":true,"outdated":false},)j"
      R"j({"id":"go","name":"Go","note":"PicoClaw 需要","installed":true,)j"
      R"j("version":"go version go1.22.1 linux/amd64","canInstall":true,"outdated":false},)j"
      R"j({"id":"winget","name":"winget","note":"Windows 应用安装器(自动装环境/编辑器靠它)",)j"
      R"j("installed":false,"version":null,"canInstall":false,"outdated":false}])j");

  // The driver is a process of its own, and Wine gives every new process its
  // own SystemRoot: there the system's cmd, found before any fake, runs the
  // shim, as it does for a user.
#ifdef _WIN32
  std::ofstream(env.bin() / "claude.cmd", std::ios::binary) << "@echo 2.1.3\r\n";
#else
  env.install_fake("cmd", cmd_plan({{"claude", "2.1.3"}}));
#endif
  EXPECT_EQ(invoke({"get_tool_versions"}).out,
            R"([{"id":"claude","version":"2.1.3","broken":false}])");
}

}  // namespace
}  // namespace parvo
