// The batch runner and the command bodies around it: file names, failures
// to write or start, and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>

#include "app/dispatch_command.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/batch_script.hpp"
#include "lifecycle/download_settings.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/runtime_setup.hpp"
#include "settings_text.hpp"
#include "support/call_command.hpp"

namespace parvo {
namespace {

using testing::TestEnv;
namespace fs = std::filesystem;

TEST(RunBatchScript, FramesTheBodyInGbkWithCrlfUnderATemporaryFolderWithBlanks) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  const fs::path temp = env.root() / "temp with blanks";
  fs::create_directories(temp);
  env.set("TEMP", to_utf8(temp));
  env.set("TMP", to_utf8(temp));
  env.set("TMPDIR", to_utf8(temp));
  ASSERT_TRUE(run_batch_script("env_x", "Parvo - 测试", "echo   中文\r\n"));
  const std::string bytes = testing::read_bytes(temp / "parvo_env_x.bat");
  EXPECT_EQ(bytes, os::utf8_to_gbk(batch_script_text("Parvo - 测试", "echo   中文\r\n")));
  EXPECT_NE(bytes.find("title Parvo - \xB2\xE2\xCA\xD4\r\n"), std::string::npos);  // GBK
  EXPECT_NE(bytes.find("echo   \xD6\xD0\xCE\xC4\r\necho.\r\n"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("pause\r\n"));
  auto calls = testing::wait_for_calls(env, "cmd");
  ASSERT_EQ(calls.size(), 1u);
  testing::expect_script_start(calls[0], temp / "parvo_env_x.bat");
}

// The frame as the real command interpreter runs it: its Chinese lines come
// out in GBK byte for byte.
TEST(RunBatchScript, TheRealInterpreterEchoesTheChineseText) {
#ifndef _WIN32
  GTEST_SKIP() << "needs the Windows command interpreter";
#else
  TestEnv env;
  const fs::path file = env.temp() / "parvo_echo.bat";
  ASSERT_TRUE(os::write_file(
      file, os::utf8_to_gbk(batch_script_text("Parvo - 测试", "echo 中文 安装完成\r\n"))));
  os::ChildSpec spec = console_script_spec(file);
  spec.flags = os::kNoWindow;
  auto run = os::run_captured(spec, std::chrono::seconds(60));
  ASSERT_TRUE(run);
  EXPECT_NE(run->out.find(os::utf8_to_gbk("中文 安装完成")), std::string::npos) << run->out;
#endif
}

// A script in a folder that does not exist: the system's own text, the same
// that it gives for starting a program from that folder.
TEST(RunBatchScript, ReportsWriteFailuresWithTheSystemsTextWithoutStartingAConsole) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  const fs::path missing = env.root() / "missing";
  env.set("TEMP", to_utf8(missing));
  env.set("TMP", to_utf8(missing));
  env.set("TMPDIR", to_utf8(missing));
  os::ChildSpec from_missing;
  from_missing.program = to_utf8(missing / "x.exe");
  const std::string text = os::spawn_detached(from_missing).error();
  EXPECT_EQ(run_batch_script("x", "t", "").error(), "创建脚本失败: " + text);
  EXPECT_EQ(run_tool_install_action("claude").error(), "创建安装脚本失败: " + text);
  EXPECT_EQ(run_tool_install_action("workbuddy").error(), "创建脚本失败: " + text);
  EXPECT_TRUE(env.calls("cmd").empty());
}

TEST(RunBatchScript, ReportsStartFailures) {
  TestEnv no_cmd;
  no_cmd.install_unstartable("cmd");
  EXPECT_TRUE(run_batch_script("x", "t", "").error().starts_with("启动失败: "));
  EXPECT_TRUE(run_tool_install_action("vscode").error().starts_with("启动安装失败: "));
}

// cmd that ends before the script has left its mark never ran it, whatever
// its exit code: the command fails instead of answering that the console
// started.
TEST(RunBatchScript, AScriptThatNeverRanIsAFailure) {
  for (int code : {1, 0}) {
    SCOPED_TRACE(code);
    TestEnv env;
    env.install_fake("cmd", {{"args", {"/D", "/S", "/C"}}, {"exit", code}});
    const std::string why = "脚本没有运行（cmd 退出码 " + std::to_string(code) + "）";
    EXPECT_EQ(run_batch_script("x", "t", "").error(), "启动失败: " + why);
    EXPECT_EQ(run_tool_install_action("vscode").error(), "启动安装失败: " + why);
    EXPECT_EQ(run_app_update("0.1.70", "1.0", "https://update.parvo.example/updates/parvo/P.exe", 0)
                  .error(),
              "启动更新失败: " + why);
  }
}

// The same with the real interpreter, for a script that is not there, and a
// script that runs leaves its mark before anything else.
TEST(RunBatchScript, TheRealInterpreterLeavesTheMarkOnlyForAScriptThatRuns) {
#ifndef _WIN32
  GTEST_SKIP() << "needs the Windows command interpreter";
#else
  TestEnv env;
  const auto missing = start_console_script(env.temp() / "parvo_missing.bat");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("脚本没有运行（cmd 退出码 ")) << missing.error();
  const fs::path file = env.temp() / "parvo_mark.bat";
  ASSERT_TRUE(os::write_file(file, os::utf8_to_gbk(batch_script_text("t", "exit\r\n"))));
  os::ChildSpec spec = console_script_spec(file);
  spec.flags = os::kNoWindow;
  ASSERT_TRUE(os::run_captured(spec, std::chrono::seconds(60)));
  EXPECT_TRUE(fs::exists(started_mark(file)));
#endif
}

// A console can take seconds to open, and each of these commands waits for
// its script's start mark: meanwhile the window's thread is free and the
// page's other calls are answered.
TEST(ScriptStart, OtherCallsAreAnsweredWhileAStartWaitsForItsMark) {
  const struct {
    const char* command;
    Json payload;
  } cases[] = {
      {"uninstall_tool", {{"toolId", "picoclaw"}}},
      {"install_environment", {{"id", "go"}}},
      {"run_tool_install_action", {{"toolId", "claude"}}},
      {"run_tool_repair_action", {{"toolId", "claude"}}},
      {"run_app_update",
       {{"version", "0.1.71"},
        {"url", "https://update.parvo.example/updates/parvo/P.exe"},
        {"size", std::uint64_t{5000000}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TestEnv env;
    const fs::path held = env.write("held", "x");
    const fs::path opened = env.root() / "console-open";
    const fs::path release = env.root() / "script-runs";
    // The console opens, then the script leaves its mark once released.
    env.install_fake("cmd", testing::script_cmd({{"hold",
                                                  {{"path", to_utf8(held)},
                                                   {"ms", 120000},
                                                   {"ready", to_utf8(opened)},
                                                   {"release", to_utf8(release)}}},
                                                 {"script_outcome", "ok"}}));
    auto answered = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto answer = answered->get_future();
    Request r;
    r.name = c.command;
    r.payload.json = c.payload;
    r.app.version = "0.1.70";
    r.reply = [answered](bool ok, std::string text) { answered->set_value({ok, std::move(text)}); };
    ASSERT_TRUE(dispatch_command(r));
    if (!testing::wait_for_file(opened)) {
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
      FAIL() << "no console, answered " << answer.get().second;
    }
    EXPECT_TRUE(testing::call_command("get_claude_roles").ok);
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    std::ofstream(release) << "";
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(answer.get(), std::make_pair(true, std::string("true")));
  }
}

TEST(LifecycleCommands, RefuseIdsWithoutARow) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  EXPECT_EQ(uninstall_tool("deepseekharness").error(), "该工具暂不支持一键卸载");
  EXPECT_EQ(uninstall_tool("aider").error(), "该工具暂不支持一键卸载");
  EXPECT_EQ(run_tool_repair_action("hermes").error(), "该工具暂不支持一键修复");
  EXPECT_EQ(run_tool_repair_action("claudedesktop").error(), "该工具暂不支持一键修复");
  EXPECT_EQ(install_environment("winget").error(), "该项无需或无法自动安装");
  EXPECT_EQ(install_environment("Node").error(), "该项无需或无法自动安装");
  EXPECT_EQ(install_runtime("winget").error(), "未知运行环境");
  EXPECT_EQ(run_tool_install_action("unknown").error(), "不支持的工具");
  EXPECT_TRUE(env.calls("cmd").empty());
  EXPECT_TRUE(fs::is_empty(env.temp()));
}

TEST(LifecycleCommands, SameActionTwiceRewritesTheSameFile) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd({{"script_outcome", "ok"}}));
  ASSERT_TRUE(uninstall_tool("picoclaw"));
  ASSERT_EQ(testing::wait_for_calls(env, "cmd", 1).size(), 1u);  // fakes share one log
  ASSERT_TRUE(uninstall_tool("picoclaw"));
  EXPECT_EQ(testing::wait_for_calls(env, "cmd", 2).size(), 2u);
  // A console slower than the start limit counts as started and leaves its
  // start mark later; the mark is not a second script.
  std::vector<std::string> scripts;
  for (const auto& entry : fs::directory_iterator(env.temp())) {
    const std::string name = to_utf8(entry.path().filename());
    if (!name.ends_with(kStartedMark)) scripts.push_back(name);
  }
  EXPECT_EQ(scripts, std::vector<std::string>{"parvo_uninstall_picoclaw.bat"});
}

// An uninstall answers with what its script reported and what detection
// finds afterwards, not merely that a console opened.
TEST(Uninstall, AnswersWhatTheScriptReportedAndWhatDetectionFinds) {
  const struct {
    const char* label;
    Json console;  // what the script did, as the fake console tells it
    bool still_found;
    std::optional<std::string> error;
  } cases[] = {
      {"removed", {{"script_outcome", "ok"}}, false, std::nullopt},
      {"command not found or failed",
       {{"script_outcome", "failed"}},
       false,
       "Hermes Agent 卸载失败：卸载命令找不到或执行出错，详见卸载窗口"},
      {"console closed before the end", Json::object(), false, "卸载窗口在卸载完成前已关闭"},
      {"still found", {{"script_outcome", "ok"}}, true, "卸载命令已运行，但仍检测到 Hermes Agent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestEnv env;
    env.install_fake("cmd", testing::script_cmd(c.console));
    // A folder on no PATH but the search path launch uses.
    const fs::path scripts = env.app_data() / "Python" / "Python313" / "Scripts";
    if (c.still_found) env.write(fs::relative(scripts / "hermes.exe", env.home()), "");
    const auto answer = uninstall_tool("hermes");
    if (c.error) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), *c.error);
    } else {
      ASSERT_TRUE(answer) << answer.error();
    }
    const auto calls = env.calls("cmd");
    ASSERT_EQ(calls.size(), 1u);
    const std::string path = calls[0]["env"]["PATH"];
    if (c.still_found) {
      std::string folder = to_utf8(scripts);
      if (fs::path::preferred_separator == '\\')
        std::replace(folder.begin(), folder.end(), '/', '\\');
      // Found first, right after the system folders, as in its console.
      EXPECT_TRUE(path.starts_with(safe_path("") + ";" + folder + ";")) << path;
    }
  }
}

TEST(DownloadSettings, TheShippedSettingsParse) {
  auto s = download_settings();
  ASSERT_TRUE(s) << s.error();
  EXPECT_TRUE(s->pypi_mirror.ends_with("/simple"));
  EXPECT_FALSE(s->npm_mirror.ends_with("/"));
  // Working public mirrors, so that a tool installs as shipped.
  EXPECT_EQ(s->npm_mirror, "https://registry.npmmirror.com");
  EXPECT_EQ(s->pypi_mirror, "https://pypi.tuna.tsinghua.edu.cn/simple");
  EXPECT_EQ(s->go_mirror, "https://golang.google.cn");
  EXPECT_EQ(s->go_module_proxy, "https://goproxy.cn");
  EXPECT_EQ(s->rustup_mirror, "https://mirrors.tuna.tsinghua.edu.cn");
  EXPECT_EQ(check_for(*s, "node-v22.20.0-win-x64.zip").sha256,
            "bb819d6eb8f5bfda294bbc83a7e4ec6539da67c4233d54b0d655b9248b15e29d");
  EXPECT_EQ(check_for(*s, "go1.23.4.windows-amd64.msi").sha256,
            "5f8cc5991eb8f4f96b6c611d839453cd11c9a2c3f23672a4188342c97ee159fa");
  // rustup-init is not code-signed: the pinned release's published digest.
  EXPECT_EQ(check_for(*s, "rustup-init.exe").sha256,
            "88d8258dcf6ae4f7a80c7d1088e1f36fa7025a1cfd1343731b4ee6f385121fc0");
  // Services this project does not name stay placeholders, and a file
  // without a digest or signer is still refused.
  for (const auto& host :
       {s->desktop_server, s->installer_server, s->github_proxies[0], s->github_proxies[1]}) {
    EXPECT_NE(host.find(".example"), std::string::npos) << host;
  }
  for (const char* file :
       {"zeroclaw-x86_64-pc-windows-msvc.zip", "AnthropicClaude-2.26454.2-full.nupkg"}) {
    EXPECT_TRUE(check_for(*s, file).sha256.empty() && check_for(*s, file).signer.empty()) << file;
  }
  // Every file a script downloads has its entry (an empty digest still
  // refuses the file until it is filled in).
  for (const char* file :
       {"node-v22.20.0-win-x64.zip", "python-3.12.10-amd64.exe", "go1.23.4.windows-amd64.msi",
        "rustup-init.exe", "zeroclaw-x86_64-pc-windows-msvc.zip",
        "AnthropicClaude-2.26454.2-full.nupkg", "OpenAI-Codex-26.1007.2314.0-x64.msix",
        "WorkBuddySetup.exe", "ClawX-win-x64.exe"}) {
    EXPECT_TRUE(s->checks.contains(file)) << file;
  }
}

TEST(DownloadSettings, RefusesValuesAScriptCouldNotCarry) {
  const Json shipped = Json::parse(kSettingsJson);
  const std::pair<const char*, Json> bad[] = {
      {"npmMirror", "https://m.example & calc"},
      {"npmMirror", "https://m.example/%PATH%"},
      {"pypiMirror", "ftp://m.example/simple"},
      {"goModuleProxy", "https://p.example/'x"},
      {"picoclawModule", "github.com/someone/else"},
      {"githubProxies", Json::array({"https://a.example/"})},
  };
  for (const auto& [key, value] : bad) {
    Json s = shipped;
    s["downloads"][key] = value;
    EXPECT_EQ(parse_download_settings(s.dump()).error(), std::string("下载设置无效: ") + key);
  }
  Json s = shipped;
  s["downloads"]["verify"]["x.zip"] = {{"sha256", "abc"}};
  EXPECT_EQ(parse_download_settings(s.dump()).error(), "下载设置无效: verify.x.zip");
  s["downloads"]["verify"]["x.zip"] = {{"signer", "Evil' ; calc"}};
  EXPECT_FALSE(parse_download_settings(s.dump()));
}

}  // namespace
}  // namespace parvo
