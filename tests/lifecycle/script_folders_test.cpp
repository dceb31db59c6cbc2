// Generated scripts run by the real command interpreter, started the way
// Parvo starts them, for a user whose profile and temporary folder hold
// blanks, "&", parentheses, an apostrophe, "%NAME%", Chinese letters and
// letters that GBK lacks. Each script leaves a mark that only a script that
// really ran and reached the right files can leave. The interpreter is one
// that honours "&&" and "||" (scripts/wine-cmd.sh puts it in the test
// prefix), so the scripts' checks can be seen failing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "core/ascii_case.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/batch_script.hpp"
#include "lifecycle/download_settings.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/tool_install.hpp"
#include "support/sparse_file.hpp"

namespace parvo {
namespace {

using testing::make_sparse_file;
using testing::TestEnv;
namespace fs = std::filesystem;

constexpr const char* kUpdateUrl = "https://update.parvo.example/updates/parvo/P.exe";

struct UserFolder {
  const char* label;
  const char* name;
};

void PrintTo(const UserFolder& f, std::ostream* os) {
  *os << f.label;
}

// Wine 8's cmd runs the command after "&&" whatever the one before it
// returned, so there every runtime check "passes".
bool cmd_honours_and() {
  os::ChildSpec spec;
  spec.program = "cmd";
  spec.args = {"/D", "/S", "/C", "\"cmd /D /C exit 1 && echo ran\""};
  spec.verbatim_args = true;
  spec.flags = os::kNoWindow;
  auto ran = os::run_captured(spec, std::chrono::seconds(60));
  return ran && ran->out.find("ran") == std::string::npos;
}

// True for the self-update's PowerShell step, which checks and starts the
// installer.
bool starts_installer(const Json& command) {
  const std::string text = command.get<std::string>();
  return text.find("Get-AuthenticodeSignature") != std::string::npos &&
         text.find("[System.Diagnostics.Process]::Start") != std::string::npos;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A user whose profile and temporary folder sit under `folder`, with the
// stand-ins that the scripts find before the system's own programs.
class HostileUser {
 public:
  explicit HostileUser(const std::string& folder) {
    const fs::path user = env_.root() / to_path(folder);
    home_ = user / "home";
    temp_ = home_ / "AppData" / "Local" / "Temp";
    fs::create_directories(temp_);
    env_.set("USERPROFILE", to_utf8(home_));
    env_.set("HOME", to_utf8(home_));
    env_.set("LOCALAPPDATA", to_utf8(home_ / "AppData" / "Local"));
    env_.set("APPDATA", to_utf8(home_ / "AppData" / "Roaming"));
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) env_.set(name, to_utf8(temp_));
    // The scripts put %SystemRoot%\System32 first on PATH, and Wine gives
    // every process its own SystemRoot whatever the parent set, so a
    // stand-in Windows folder cannot shadow the system's programs. cmd looks
    // in the working folder before PATH: the scripts run from a folder of
    // fakes standing in for the system's own (Wine's powershell and where
    // are stubs; taskkill would end any Parvo.exe running under Wine).
    env_.install_fake("powershell", powershell(0), stand_ins_);
    // Finds neither Go, winget nor cargo.
    env_.install_fake("where",
                      {{"cases", Json::array({{{"args", Json::array({"go"})}, {"exit", 1}},
                                              {{"args", Json::array({"winget"})}, {"exit", 1}},
                                              {{"args", Json::array({"cargo"})}, {"exit", 1}}})}},
                      stand_ins_);
    env_.install_fake("taskkill", {{"args", Json::array({"/IM"})}}, stand_ins_);
    // The mirror downloads of the runtimes, and the self-update's.
    env_.install_fake(
        "curl",
        {{"cases", Json::array({{{"args", Json::array({"-fL"})}}, {{"args", {"-f", "-L"}}}})}},
        stand_ins_);
    env_.install_fake("winget", {{"args", {"install", "-e", "--id"}}, {"exit", 1}});
  }

  // PowerShell as every script runs it, ending with `code`.
  static Json powershell(int code) {
    return {{"args", Json::array({"-NoProfile"})}, {"exit", code}};
  }

  // Runs a command with a fake cmd in the way, then the script it wrote with
  // the real interpreter, started as Parvo starts it, without a window.
  // The script gets the PATH that Parvo gave cmd. An uninstall answers only
  // once the script has reported, which the stand-in does at once, so its
  // answer says nothing here.
  void run(const std::function<Result<bool>()>& command, const std::string& file,
           bool check_answer = true) {
    env_.install_fake("cmd", testing::script_cmd({{"script_outcome", "ok"}}));
    auto answer = command();
    if (check_answer) {
      ASSERT_TRUE(answer) << answer.error();
    }
    const auto calls = testing::wait_for_calls(env_, "cmd");
    ASSERT_EQ(calls.size(), 1u);
    const std::string path = calls[0]["env"].value("PATH", "");
    // The fake has logged its run but may not have ended yet, and a running
    // program cannot be deleted.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code gone;
    while (fs::remove(env_.program_path("cmd"), gone), gone) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << gone.message();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fs::remove(env_.bin() / "cmd.calls");
    output_ = run_script(temp_ / file, path);
  }

  // Runs a script file with the real interpreter as Parvo starts it; its output.
  std::string run_script(const fs::path& script,
                         const std::optional<std::string>& path = std::nullopt) {
    os::ChildSpec spec = console_script_spec(script, path);
    spec.flags = os::kNoWindow;
    spec.cwd = to_utf8(stand_ins_);
    auto ran = os::run_captured(spec, std::chrono::seconds(90));
    EXPECT_TRUE(ran) << ran.error().message;
    EXPECT_TRUE(fs::exists(started_mark(script))) << "the script never ran";
    return ran ? ran->out : std::string();
  }

  TestEnv env_;
  const fs::path stand_ins_ = env_.root() / "stand-ins";
  fs::path home_, temp_;
  std::string output_;  // of the last script run
};

class ScriptFolders : public ::testing::TestWithParam<UserFolder>, public HostileUser {
 protected:
  ScriptFolders() : HostileUser(GetParam().name) {}
  void SetUp() override {
#ifndef _WIN32
    GTEST_SKIP() << "needs the Windows command interpreter";
#endif
  }
};

// The generic frame: the uninstall deletes the file under the profile.
void uninstall_reaches_the_profile(HostileUser& user) {
  const fs::path picoclaw = user.home_ / "go" / "bin" / "picoclaw.exe";
  write_bytes(picoclaw, "x");
  user.run([] { return uninstall_tool("picoclaw"); }, "parvo_uninstall_picoclaw.bat", false);
  EXPECT_FALSE(fs::exists(picoclaw));
}

// Each hazard alone, through the generic frame.
TEST_P(ScriptFolders, TheGenericFrameReachesItsFiles) {
  uninstall_reaches_the_profile(*this);
}

// Every frame, for a user whose folder holds all the hazards at once: a
// frame that mishandles any of them misses its files. Under Wine each
// script costs a dozen program starts, too many to repeat for every hazard.
class EveryHazard : public ::testing::Test, public HostileUser {
 protected:
  EveryHazard()
      : HostileUser("Tom & Jerry (Work) O'Brien 张三 Zoë 한글 a^b@c a%PATH%b %USERNAME% 50%%off") {}
  void SetUp() override {
#ifndef _WIN32
    GTEST_SKIP() << "needs the Windows command interpreter";
#endif
  }
};

TEST_F(EveryHazard, EveryKindOfScriptRunsAndReachesItsFiles) {
  uninstall_reaches_the_profile(*this);

  // The tool-install frame reaches winget.
  run([] { return run_tool_install_action("traecn"); }, "parvo_install_traecn.bat");
  auto winget = env_.calls("winget");
  ASSERT_EQ(winget.size(), 1u);
  EXPECT_EQ(winget[0]["args"][3], "ByteDance.Trae.CN");

  // The runtime setup looks for Go again on a PATH that holds the profile's
  // Go folder and, where cmd honours "&&", falls back to winget first.
  run([] { return install_environment("go"); }, "parvo_env_go.bat");
  const std::string go_bin = to_utf8(home_ / "go" / "bin");
  bool looked_in_profile = false;
  for (const auto& call : env_.calls("where", stand_ins_)) {
    if (call["args"] != Json::array({"go"})) continue;
    for (const auto& [name, value] : call["env"].items()) {
      if (!ascii_iequals(name, "PATH")) continue;
      for (const auto& folder : path_folders(value.get<std::string>())) {
        looked_in_profile = looked_in_profile || folder == go_bin;
      }
    }
  }
  EXPECT_TRUE(looked_in_profile) << go_bin;
  winget = env_.calls("winget");
  ASSERT_EQ(winget.size(), 2u);
  EXPECT_EQ(winget[1]["args"][3], "GoLang.Go");

  // The desktop installer's batch hands PowerShell the installer's real path.
  run([] { return run_tool_install_action("workbuddy"); }, "parvo_install_workbuddy.bat");
  auto ps = env_.calls("powershell", stand_ins_);
  ASSERT_FALSE(ps.empty());
  EXPECT_EQ(ps.back()["args"], Json::array({"-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                            to_utf8(temp_ / "parvo_install_workbuddy.ps1")}));

  // The self-update finds its complete download and hands PowerShell, which
  // checks and starts it in one step, the path through the environment.
  const fs::path installer = temp_ / "Parvo_1.0_update.exe";
  write_bytes(installer, "abc");
  run([] { return run_app_update("0.1.70", "1.0", kUpdateUrl, 3); }, "parvo_self_update.bat");
  ps = env_.calls("powershell", stand_ins_);
  ASSERT_FALSE(ps.empty());
  const auto& step = ps.back()["args"];
  ASSERT_EQ(step.size(), 3u) << step.dump();
  EXPECT_EQ(step[1], "-Command");
  EXPECT_TRUE(starts_installer(step[2])) << step.dump();
  EXPECT_EQ(ps.back()["env"]["DEST"], to_utf8(installer));
}

// What the scripts' checks do where a check fails: the runtime stays
// missing and the tool keeps failing. Wine 8's cmd, which runs both sides of
// "&&" and "||", reports the runtime ready and the repair a success here.
class FailingChecks : public ::testing::Test, public HostileUser {
 protected:
  FailingChecks() : HostileUser("Tom Lee") {}
  void SetUp() override {
#ifndef _WIN32
    GTEST_SKIP() << "needs the Windows command interpreter";
#endif
  }
};

TEST_F(FailingChecks, TheInterpreterHonoursAndAndOr) {
  EXPECT_TRUE(cmd_honours_and());
  const fs::path script = temp_ / "parvo_and_or.bat";
  write_bytes(script, "@echo off\r\n" + batch_preamble() +
                          "cmd /D /C exit 1 && echo after-failure\r\n"
                          "cmd /D /C exit 0 || echo after-success\r\n"
                          "cmd /D /C exit 1 || echo or-ran\r\n"
                          "cmd /D /C exit 0 && echo and-ran\r\n");
  const std::string out = run_script(script);
  EXPECT_EQ(out.find("after-"), std::string::npos) << out;
  EXPECT_NE(out.find("or-ran"), std::string::npos) << out;
  EXPECT_NE(out.find("and-ran"), std::string::npos) << out;
}

// An uninstaller that only the search path finds (pip's folder of a newer
// Python) runs; one that cannot be found or that fails is reported as a
// failure, in the console and in the outcome the command waits for.
TEST_F(FailingChecks, AnUninstallReportsWhatItsCommandDid) {
  const fs::path scripts = home_ / "AppData" / "Roaming" / "Python" / "Python313" / "Scripts";
  const struct {
    const char* label;
    std::optional<int> exit;  // the uninstaller's exit code; none: not installed
    const char* outcome;
    const char* line;
  } cases[] = {
      {"found on the search path", 0, "ok", "Hermes Agent 卸载流程结束。"},
      {"fails", 1, "failed", "[错误] Hermes Agent 卸载失败"},
      {"cannot be found", std::nullopt, "failed", "[错误] Hermes Agent 卸载失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(env_.program_path("hermes", scripts));
    fs::remove(scripts / "hermes.calls");
    if (c.exit) {
      env_.install_fake(
          "hermes",
          {{"cases", Json::array({{{"args", {"uninstall", "--yes"}}, {"exit", *c.exit}}})}},
          scripts);
    }
    const fs::path script = temp_ / "parvo_uninstall_hermes.bat";
    run([] { return uninstall_tool("hermes"); }, "parvo_uninstall_hermes.bat", false);
    EXPECT_NE(output_.find(os::utf8_to_gbk(c.line)), std::string::npos) << output_;
    EXPECT_EQ(testing::read_bytes(outcome_mark(script)), std::string(c.outcome) + "\r\n");
    if (c.exit) {
      EXPECT_EQ(env_.calls("hermes", scripts).size(), 1u);
    } else {
      EXPECT_EQ(output_.find(os::utf8_to_gbk("卸载流程结束")), std::string::npos);
    }
  }
}

TEST_F(FailingChecks, ARepairWhoseToolKeepsFailingSaysSo) {
  // Node's check (through PowerShell), the mirror and winget all fail; npm
  // runs, the tool does not answer --version.
  env_.install_fake("powershell", powershell(1), stand_ins_);
  env_.install_fake(
      "npm", {{"cases", Json::array({{{"args", {"uninstall", "-g"}}}, {{"args", {"i", "-g"}}}})}});
  env_.install_fake("qwen", {{"args", Json::array({"--version"})}, {"exit", 1}});
  run([] { return run_tool_repair_action("qwencode"); }, "parvo_repair_qwencode.bat");
  const std::string out = output_;
  EXPECT_NE(out.find(os::utf8_to_gbk("[警告] 运行环境似乎仍未就绪")), std::string::npos) << out;
  EXPECT_NE(out.find(os::utf8_to_gbk("[错误] 仍未修复")), std::string::npos) << out;
  EXPECT_EQ(out.find(os::utf8_to_gbk("修复成功")), std::string::npos) << out;
  EXPECT_EQ(env_.calls("winget").size(), 1u);  // tried once, after the mirror
  EXPECT_EQ(env_.calls("qwen").size(), 2u);    // checked after each reinstall
}

// Python counts as present through either launcher; only without both does
// the setup go to winget, the mirror and the elevated install.
TEST_F(FailingChecks, PythonIsFoundThroughEitherLauncher) {
  struct Case {
    const char* label;
    bool py, python;
  };
  const Case cases[] = {
      {"py only", true, false}, {"python only", false, true}, {"neither", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& [name, present] : {std::pair{"py", c.py}, std::pair{"python", c.python}}) {
      std::error_code ec;
      fs::remove(env_.program_path(name), ec);
      if (present) env_.install_fake(name, {{"args", Json::array({"--version"})}});
    }
    fs::remove(env_.bin() / "winget.calls");
    fs::remove(stand_ins_ / "curl.calls");
    fs::remove(stand_ins_ / "powershell.calls");
    run([] { return install_environment("python"); }, "parvo_env_python.bat");
    const bool found = c.py || c.python;
    const std::string warning = os::utf8_to_gbk("[警告] 运行环境似乎仍未就绪");
    EXPECT_EQ(output_.find(warning) == std::string::npos, found) << output_;
    EXPECT_EQ(env_.calls("winget").size(), found ? 0u : 1u);
    EXPECT_EQ(env_.calls("powershell", stand_ins_).empty(), found);
    // The mirror downloads, checks and starts the installer in one PowerShell.
    bool mirrored = false;
    for (const auto& call : env_.calls("powershell", stand_ins_)) {
      mirrored = mirrored || call["args"].back().get<std::string>().find(
                                 "python-3.12.10-amd64.exe") != std::string::npos;
    }
    EXPECT_EQ(mirrored, !found);
  }
}

TEST_F(FailingChecks, AFailedMirrorStepLeavesTheRuntimeMissing) {
  // Rust: winget fails, and so does the PowerShell that downloads, checks
  // and starts rustup-init in one step: the runtime stays missing. The step
  // that passes gets the mirrors in its environment.
  env_.install_fake("powershell", powershell(1), stand_ins_);
  run([] { return install_environment("rust"); }, "parvo_env_rust.bat");
  EXPECT_NE(output_.find(os::utf8_to_gbk("[警告] 运行环境似乎仍未就绪")), std::string::npos);
  env_.install_fake("powershell", powershell(0), stand_ins_);
  run([] { return install_environment("rust"); }, "parvo_env_rust.bat");
  const DownloadSettings settings = *download_settings();
  bool stepped = false;
  for (const auto& call : env_.calls("powershell", stand_ins_)) {
    if (call["args"].back().get<std::string>().find("rustup-init.exe") == std::string::npos) {
      continue;
    }
    stepped = true;
    EXPECT_EQ(call["env"].value("RUSTUP_DIST_SERVER", ""), settings.rustup_mirror + "/rustup");
    EXPECT_EQ(call["env"].value("RUSTUP_UPDATE_ROOT", ""),
              settings.rustup_mirror + "/rustup/rustup");
  }
  EXPECT_TRUE(stepped) << output_;
}

// cmd's "if" clamps numbers above 2^31-1: sizes beyond 2 GiB must still be
// told apart. The files are sparse, so they cost no disk.
TEST_F(FailingChecks, TheSelfUpdateTellsSizesAbove2GiBApart) {
  // 3 GiB: Wine's cmd gives only the low 32 bits of a size in %~z.
  constexpr std::uint64_t kSize = 3221225472;
  const fs::path installer = temp_ / "Parvo_1.0_update.exe";
  struct Case {
    std::uint64_t have;
    bool started, kept;
  };
  const Case cases[] = {{kSize - 1, false, true}, {kSize, true, true}, {kSize + 1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.have);
    write_bytes(installer, "");
    make_sparse_file(installer, c.have);
    fs::remove(stand_ins_ / "powershell.calls");
    run([] { return run_app_update("0.1.70", "1.0", kUpdateUrl, kSize); }, "parvo_self_update.bat");
    bool started = false;
    for (const auto& call : env_.calls("powershell", stand_ins_)) {
      started = started || starts_installer(call["args"].back());
    }
    EXPECT_EQ(started, c.started) << output_;
    EXPECT_EQ(fs::exists(installer), c.kept) << output_;
  }
  fs::remove(installer);
}

TEST_F(FailingChecks, ZeroClawIsNotReportedReadyAfterAFailedInstall) {
  env_.install_fake("powershell", powershell(1), stand_ins_);
  DownloadSettings settings = *download_settings();
  settings.checks["zeroclaw-x86_64-pc-windows-msvc.zip"].sha256 = std::string(64, 'a');
  const fs::path script = temp_ / "parvo_install_zeroclaw.bat";
  write_bytes(script, os::utf8_to_gbk(tool_install_script_text(
                          "ZeroClaw", *tool_install_body("zeroclaw", settings))));
  const std::string out = run_script(script);
  EXPECT_EQ(out.find(os::utf8_to_gbk("ZeroClaw 已就绪")), std::string::npos) << out;
  env_.install_fake("powershell", powershell(0), stand_ins_);
  EXPECT_NE(run_script(script).find(os::utf8_to_gbk("ZeroClaw 已就绪")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, ScriptFolders,
    ::testing::Values(UserFolder{"blank", "Tom Lee"}, UserFolder{"ampersand", "Tom & Jerry"},
                      UserFolder{"parentheses", "John (Work)"}, UserFolder{"apostrophe", "O'Brien"},
                      UserFolder{"chinese", "张三 李四"}, UserFolder{"outside_gbk", "Zoë 한글"},
                      UserFolder{"caret_at", "a^b@c"}, UserFolder{"percent_path", "a%PATH%b"},
                      UserFolder{"percent_username", "%USERNAME%"},
                      UserFolder{"double_percent", "50%%off"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace parvo
