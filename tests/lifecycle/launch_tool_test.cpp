// Launching tools against fake programs: the console child, its cleaned
// environment and the Claude Code variables; the desktop launch kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/catalog.hpp"
#include "core/detection_commands.hpp"
#include "core/locate.hpp"
#include "core/process.hpp"
#include "core/tool_path.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/claude_desktop_script.hpp"
#include "lifecycle/launch_tool.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/tool_display_name.hpp"

namespace parvo {
namespace {

using testing::TestEnv;
namespace fs = std::filesystem;

// Records what the window layer was asked to open.
struct Opener {
  // The mutex and the record live behind shared pointers, so every AppHandle made by app() and
  // every copy of the Opener write to one list, even when the open runs on another thread.
  std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
  std::string error;  // non-empty: every open fails with it

  AppHandle app() const {
    AppHandle a;
    // The error is copied when app() is called, so it must be set before app(); setting it
    // afterwards changes nothing for handles already made.
    a.open = [lock = lock, opened = opened, error = error](std::string_view t) -> Result<void> {
      std::lock_guard<std::mutex> g(*lock);
      // The target is recorded before the error check, so failed opens still show up in seen().
      opened->emplace_back(t);
      if (!error.empty()) return fail(error);
      return {};
    };
    return a;
  }
  // Returns a copy taken under the lock, so a test can poll it while the launch thread is still
  // appending.
  std::vector<std::string> seen() const {
    std::lock_guard<std::mutex> g(*lock);
    return *opened;
  }
};

// Installs a fake cmd, launches the tool, and waits up to 20 s for the detached child to record
// one run. It returns an empty object if nothing was recorded, and by then the expectations here
// have already failed.
Json launch_console(TestEnv& env, const std::string& id) {
  env.install_fake("cmd", {{"args", Json::array({"/K"})}});
  auto answer = launch_tool(Opener{}.app(), id);
  EXPECT_TRUE(answer) << answer.error();
  auto calls = testing::wait_for_calls(env, "cmd");
  EXPECT_EQ(calls.size(), 1u);
  return calls.empty() ? Json::object() : calls[0];
}

TEST(LaunchConsole, RunsTheCommandInCmdFromTheProfileWithTheToolPath) {
  TestEnv env;
  const Json call = launch_console(env, "claude");  // not installed: still launched
  // The console command follows /K, so the window stays open after the command ends.
  EXPECT_EQ(call["args"], Json::array({"/K", "claude"}));
  // Both sides are canonicalised, so different spellings of the same home folder still compare
  // equal.
  EXPECT_EQ(fs::canonical(to_path(call["cwd"].get<std::string>())), fs::canonical(env.home()));
  // With nothing installed, PATH is exactly tool_path(), with no tool folder put in front.
  EXPECT_EQ(call["env"]["PATH"], tool_path());
}

// With two copies of a tool, the console finds first the one detection
// found, whose version the card shows: a native install before npm's shim.
TEST(LaunchConsole, TheConsoleRunsTheCopyTheCardShows) {
  TestEnv env;
  env.write(".local/bin/claude.exe", "");
  const fs::path npm = env.app_data() / "npm";
  // env.write takes paths relative to home, hence fs::relative for the npm shim under AppData.
  env.write(fs::relative(npm / "claude.cmd", env.home()), "");
  const auto found = locate_tool(*find_tool(tool_catalog(), "claude"));
  ASSERT_TRUE(found.found);
  const Json call = launch_console(env, "claude");
  const std::string path = call["env"]["PATH"];
  // The folder is rewritten with backslashes on Windows to match how PATH entries are spelled.
  std::string folder = to_utf8(to_path(found.path).parent_path());
  if (fs::path::preferred_separator == '\\') std::replace(folder.begin(), folder.end(), '/', '\\');
  // The found folder must come right after the safe_path("") prefix, ahead of npm's folder, so cmd
  // resolves the native claude.exe first.
  EXPECT_TRUE(path.starts_with(safe_path("") + ";" + folder + ";")) << path;
  EXPECT_TRUE(fs::equivalent(to_path(found.path), env.home() / ".local" / "bin" / "claude.exe"));
}

// Whatever folder detection finds a pip tool in is on the console's PATH,
// so the command the console runs is known there.
TEST(LaunchConsole, APipToolFoundInAnyPython3IsOnTheConsolesPath) {
  const auto entry = [](const fs::path& folder) {
    std::string s = to_utf8(folder);
    if (fs::path::preferred_separator == '\\') std::replace(s.begin(), s.end(), '/', '\\');
    return s;
  };
  TestEnv env;
  const fs::path local = to_path(to_utf8(env.local_app_data()) + "/Programs/Python");
  const fs::path user = to_path(to_utf8(env.app_data()) + "/Python");
  // Covers two Python versions under LocalAppData and one under roaming AppData; hermes appears
  // twice, so a second Python version is checked too.
  for (const auto& [id, folder] : {std::pair{"hermes", local / "Python313" / "Scripts"},
                                   std::pair{"nanobot", user / "Python313" / "Scripts"},
                                   std::pair{"hermes", local / "Python314" / "Scripts"}}) {
    SCOPED_TRACE(to_utf8(folder));
    env.write(fs::relative(folder / (std::string(id) + ".exe"), env.home()), "");
    ASSERT_EQ(is_tool_installed(id), Result<bool>(true));
    const Json call = launch_console(env, id);
    const auto folders = path_folders(call["env"]["PATH"].get<std::string>());
    EXPECT_NE(std::find(folders.begin(), folders.end(), entry(folder)), folders.end())
        << call["env"]["PATH"];
    // Removing the Python version folder and the fake cmd's call log keeps the next case from
    // seeing this copy or this run.
    fs::remove_all(folder.parent_path());
    fs::remove(env.bin() / "cmd.calls");
  }
}

TEST(LaunchConsole, ClaudeGetsItsSettingsVariablesAndNothingThatOverridesThem) {
  TestEnv env;
  env.set("ANTHROPIC_API_KEY", "user-key");
  env.set("ANTHROPIC_BASE_URL", "https://elsewhere.example");
  env.set("DISABLE_AUTOUPDATER", "9");
  env.set("OPENAI_API_KEY", "kept");
  env.write(".claude/settings.json", R"({
    "model": "claude-opus-4-8",
    "env": {
      "ANTHROPIC_BASE_URL": "https://relay.example",
      "ANTHROPIC_AUTH_TOKEN": "tok",
      "ANTHROPIC_API_KEY": "from-file",
      "ANTHROPIC_MODEL": "opus",
      "DISABLE_AUTOUPDATER": 1,
      "ENABLE_TOOL_SEARCH": true,
      "CLAUDE_CODE_USER_AGENT": "",
      "ANTHROPIC_DEFAULT_HAIKU_MODEL": " spaced "
    }
  })");
  // String values from the settings env are passed through verbatim, including the empty and the
  // space-padded ones.
  const Json e = launch_console(env, "claude")["env"];
  EXPECT_EQ(e["ANTHROPIC_BASE_URL"], "https://relay.example");
  EXPECT_EQ(e["ANTHROPIC_AUTH_TOKEN"], "tok");
  EXPECT_EQ(e["ANTHROPIC_DEFAULT_HAIKU_MODEL"], " spaced ");
  EXPECT_EQ(e["CLAUDE_CODE_USER_AGENT"], "");
  // The top-level model wins over ANTHROPIC_MODEL in env, because "opus" is treated as an alias.
  EXPECT_EQ(e["ANTHROPIC_MODEL"], "claude-opus-4-8");  // the alias in env gives way
  // The API key is removed even though both the parent environment and the settings file set it.
  EXPECT_FALSE(e.contains("ANTHROPIC_API_KEY"));
  // The file gives numbers and booleans rather than strings, so these are not passed on, and the
  // inherited "9" is removed as well.
  EXPECT_FALSE(e.contains("DISABLE_AUTOUPDATER"));
  EXPECT_FALSE(e.contains("ENABLE_TOOL_SEARCH"));
  // Variables unrelated to Claude pass through untouched.
  EXPECT_EQ(e["OPENAI_API_KEY"], "kept");
}

TEST(LaunchConsole, OtherToolsLoseOnlyTheirOwnOverrides) {
  TestEnv env;
  env.set("OPENAI_BASE_URL", "https://elsewhere.example");
  env.set("ANTHROPIC_API_KEY", "kept");
  env.write(".claude/settings.json", R"({"env":{"ANTHROPIC_BASE_URL":"https://relay.example"}})");
  const Json call = launch_console(env, "codex");
  EXPECT_EQ(call["args"], Json::array({"/K", "codex"}));
  // Codex loses the OpenAI override, keeps Anthropic's key, and gets none of Claude's settings
  // variables.
  EXPECT_FALSE(call["env"].contains("OPENAI_BASE_URL"));
  EXPECT_EQ(call["env"]["ANTHROPIC_API_KEY"], "kept");
  EXPECT_FALSE(call["env"].contains("ANTHROPIC_BASE_URL"));
}

TEST(ClaudeLaunchVariables, ModelRule) {
  struct Case {
    const char* settings;
    std::optional<std::string> model;
  };
  // A non-alias env value wins. An alias in env falls back to the top-level model. If both are
  // aliases, no variable is set. A non-string or non-object env falls back to the top-level model.
  // A root that is not a JSON object, or text that is not JSON, gives no variable.
  const Case cases[] = {
      {R"({"model":"m-top","env":{"ANTHROPIC_MODEL":"m-env"}})", "m-env"},
      {R"({"model":"m-top","env":{"ANTHROPIC_MODEL":"opus"}})", "m-top"},
      {R"({"model":"sonnet","env":{"ANTHROPIC_MODEL":"opus"}})", std::nullopt},
      {R"({"model":"m-top","env":{"ANTHROPIC_MODEL":5}})", "m-top"},
      {R"({"model":"m-top","env":"not an object"})", "m-top"},
      {R"({"model":"Sonnet"})", "Sonnet"},  // aliases compare exactly
      {R"(["model"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh environment, so no settings file carries over from the previous case.
    TestEnv env;
    env.write(".claude/settings.json", c.settings);
    std::optional<std::string> got;
    for (const auto& [name, value] : claude_launch_variables()) {
      // If several ANTHROPIC_MODEL pairs appeared, the last one would be the one compared.
      if (name == "ANTHROPIC_MODEL") got = value;
    }
    EXPECT_EQ(got, c.model) << c.settings;
  }
}

TEST(ConsoleCommand, ByToolId) {
  TestEnv env;
  const std::pair<const char*, const char*> cases[] = {
      {"hermes", "hermes chat --cli"},
      {"openclaw", "openclaw chat"},
      {"deepseekharness", "dsh --profile web"},
      {"qwencode", "qwen"},
      {"codebuddy", "codebuddy"},
      {"nanobot", "nanobot"},
  };
  for (const auto& [id, command] : cases) EXPECT_EQ(console_command(id), command) << id;
}

TEST(CodebuddyLaunchCommand, TakesOnlyASafeIdOfTheFirstModel) {
  // Only the first model is looked at: a missing or non-string id gives the bare command even when
  // a later model has one. Ids with shell characters, quotes, percent signs, any Unicode space or
  // control character, or a leading dash are refused. Non-ASCII letters and a trailing dash are
  // accepted.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"models":[{"id":"glm-5.1"},{"id":"other"}]})", "codebuddy --model glm-5.1"},
      {R"({"models":[]})", "codebuddy"},
      {R"({"models":[{"name":"x"},{"id":"later"}]})", "codebuddy"},
      {R"({"models":[{"id":7}]})", "codebuddy"},
      {R"({"models":[{"id":"a&calc"}]})", "codebuddy"},
      {R"({"models":[{"id":"a b"}]})", "codebuddy"},
      // Every Unicode space and control character, not only ASCII ones.
      {"{\"models\":[{\"id\":\"a\u3000b\"}]}", "codebuddy"},
      {"{\"models\":[{\"id\":\"a\u0085b\"}]}", "codebuddy"},
      {"{\"models\":[{\"id\":\"a\u00a0b\"}]}", "codebuddy"},
      {"{\"models\":[{\"id\":\"a\u2028b\"}]}", "codebuddy"},
      {"{\"models\":[{\"id\":\"a\u009bb\"}]}", "codebuddy"},
      {R"({"models":[{"id":"a\tb"}]})", "codebuddy"},  // JSON escape: a real tab
      {"{\"models\":[{\"id\":\"模型-β\"}]}", "codebuddy --model 模型-β"},
      {R"({"models":[{"id":"100%"}]})", "codebuddy"},
      {R"({"models":[{"id":"x\"y"}]})", "codebuddy"},
      {R"({"models":[{"id":"--dangerously-skip-permissions"}]})", "codebuddy"},
      {R"({"models":[{"id":"-m"}]})", "codebuddy"},
      {R"({"models":[{"id":"glm-5-"}]})", "codebuddy --model glm-5-"},
      {"{broken", "codebuddy"},
  };
  for (const auto& [file, command] : cases) {
    TestEnv env;
    env.write(".codebuddy/models.json", file);
    EXPECT_EQ(codebuddy_launch_command(), command) << file;
  }
  TestEnv missing;
  // Without a models file the bare command is used.
  EXPECT_EQ(codebuddy_launch_command(), "codebuddy");
}

TEST(LaunchTool, Refusals) {
  TestEnv env;
  EXPECT_EQ(launch_tool(Opener{}.app(), "aider").error(), "不支持的工具");
  // Ids match case-sensitively, so "Claude" is unknown.
  EXPECT_EQ(launch_tool(Opener{}.app(), "Claude").error(), "不支持的工具");
  // No fake code is installed, so the editor counts as not installed.
  EXPECT_EQ(launch_tool(Opener{}.app(), "vscode").error(), "未检测到安装，请先安装");
  env.install_unstartable("cmd");
  EXPECT_TRUE(launch_tool(Opener{}.app(), "gemini").error().starts_with("启动失败: "));
  // Unknown ids fall back to the id itself as the display name.
  EXPECT_EQ(tool_display_name("aider"), "aider");
  EXPECT_EQ(tool_display_name("traecn"), "Trae 国内版");
}

TEST(LaunchTool, EditorsAreOpenedThroughTheWindowLayer) {
  TestEnv env;
  const fs::path code = env.install_fake("code");
  Opener ok;
  const auto opened = launch_tool(ok.app(), "vscode");
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_EQ(ok.seen().size(), 1u);
  // The window layer receives the path of the installed code executable.
  EXPECT_EQ(fs::canonical(to_path(ok.seen()[0])), fs::canonical(code));
  EXPECT_TRUE(env.calls("code").empty());  // opened, not run by Parvo

  Opener broken;
  // Set before app(), because the handle copies the error when it is made.
  broken.error = "no handler";
  EXPECT_EQ(launch_tool(broken.app(), "vscode").error(), "打开失败: no handler");
}

TEST(LaunchTool, ClaudeDesktopRunsTheGuardedScriptAndReportsItsError) {
  TestEnv env;
  env.install_fake("powershell",
                   {{"args", {"-NoProfile", "-Command"}},
                    {"exit", 1},
                    {"stderr_hex", testing::hex(os::utf8_to_gbk(
                                       "\r\n请先完全退出所有 Claude Desktop 进程，再重试。PID: "
                                       "4242 \r\n"))}});
  EXPECT_EQ(launch_tool(Opener{}.app(), "claudedesktop").error(),
            "请先完全退出所有 Claude Desktop 进程，再重试。PID: 4242");
  auto calls = env.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  // The whole script goes as the single argument after -Command.
  EXPECT_EQ(calls[0]["args"],
            Json::array({"-NoProfile", "-Command", claude_desktop_launch_script()}));

  env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}}, {"exit", 0}});
  EXPECT_TRUE(launch_tool(Opener{}.app(), "claudedesktop"));
  env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}}, {"exit", 1}});
  // A failing exit with no stderr yields an error whose text is empty.
  EXPECT_EQ(launch_tool(Opener{}.app(), "claudedesktop").error(), "");
}

// PowerShell on a Chinese system writes its errors in the console's code
// page, never UTF-8.
TEST(LaunchTool, ClaudeDesktopErrorInTheConsoleCodePageIsDecoded) {
  TestEnv env;
  const std::string message = "未找到固定版本 Claude Desktop 2.26454.2。";
  env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}},
                                  {"exit", 1},
                                  {"stderr_hex", testing::hex(os::utf8_to_gbk(message + "\r\n"))}});
  EXPECT_EQ(launch_tool(Opener{}.app(), "claudedesktop").error(), message);
}

TEST(LaunchTool, APowerShellThatCannotStartGivesTheSystemsText) {
  TestEnv env;
  env.install_unstartable("powershell");
  os::ChildSpec powershell;
  powershell.program = "powershell";
  // Spawning the unstartable program directly gives the system's own message, which both desktop
  // launches must report after their prefix.
  const std::string text = os::spawn_detached(powershell).error();
  EXPECT_EQ(launch_tool(Opener{}.app(), "claudedesktop").error(), "启动失败: " + text);
  EXPECT_EQ(launch_tool(Opener{}.app(), "codexdesktop").error(), "启动失败: " + text);
}

TEST(LaunchTool, CodexDesktopAsksTheStartMenuWithTheSafePath) {
  TestEnv env;
  // With no powershell installed at all, the launch cannot start.
  EXPECT_TRUE(launch_tool(Opener{}.app(), "codexdesktop").error().starts_with("启动失败: "));
  env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}}, {"exit", 1}});
  EXPECT_EQ(launch_tool(Opener{}.app(), "codexdesktop").error(), "未检测到 Codex 桌面端，请先安装");
  env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}}, {"exit", 0}});
  EXPECT_TRUE(launch_tool(Opener{}.app(), "codexdesktop"));
  auto calls = env.calls("powershell");
  // Both fakes share the name, so the log holds the failing run and then the succeeding one.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1]["env"]["PATH"], safe_path(to_utf8(env.bin())));
  // The first 16 characters of the script are exactly the Get-StartApp query prefix.
  EXPECT_EQ(calls[1]["args"][2].get<std::string>().substr(0, 16), "$a=(Get-StartApp");
}

TEST(LaunchTool, HarnessOpensItsPageAfterTheConsoleStarts) {
  TestEnv env;
  env.install_fake("cmd", {{"args", Json::array({"/K"})}});
  Opener opener;
  const auto launched = launch_tool(opener.app(), "deepseekharness");
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_EQ(testing::wait_for_calls(env, "cmd")[0]["args"],
            Json::array({"/K", "dsh --profile web"}));
  // The page is opened after launch_tool returns, so this polls every 50 ms for up to 20 s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (opener.seen().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(opener.seen(), std::vector<std::string>{"http://127.0.0.1:3080"});
}

}  // namespace
}  // namespace parvo
