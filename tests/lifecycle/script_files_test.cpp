// The scripts that the install, uninstall, repair and runtime commands write,
// compared byte for byte (GBK, CRLF) with the files under expected/.
#include <gtest/gtest.h>

#include <functional>

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/tool_path.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/batch_script.hpp"
#include "lifecycle/claude_desktop_script.hpp"
#include "lifecycle/desktop_installer.hpp"
#include "lifecycle/download_settings.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/runtime_setup.hpp"
#include "lifecycle/tool_display_name.hpp"
#include "lifecycle/tool_install.hpp"
#include "lifecycle/update_settings.hpp"

namespace parvo {
namespace {

using testing::TestEnv;

struct ScriptCase {
  const char* label;
  std::function<Result<bool>()> command;
  const char* file;            // written into the temporary folder
  const char* tool = nullptr;  // a script that runs this tool's commands
  // A runtime's setup, whose checks must see the runtime the tools run.
  bool runtime = false;
};

// Test names and failure messages show the case by its label.
void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.label;
}

class ScriptFiles : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptFiles, WritesTheExpectedBytesAndStartsThemInAConsole) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd({{"script_outcome", "ok"}}));
  const auto& c = GetParam();
  auto answer = c.command();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(*answer);
  const auto path = env.temp() / c.file;
  testing::expect_bytes_as_file(testing::read_bytes(path), c.file);

  auto calls = testing::wait_for_calls(env, "cmd");
  ASSERT_EQ(calls.size(), 1u);
  testing::expect_script_start(calls[0], path);
  // A tool's own script finds its commands where its console does, and a
  // runtime's setup checks the Node.js (Go, Rust) that the tools run.
  EXPECT_EQ(calls[0]["env"]["PATH"], c.tool      ? tool_search_path(c.tool)
                                     : c.runtime ? tool_path()
                                                 : safe_path(to_utf8(env.bin())));
}

// One or more tools of every kind of install, and each other script family.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, ScriptFiles,
    ::testing::Values(ScriptCase{"npm", [] { return run_tool_install_action("claude"); },
                                 "parvo_install_claude.bat", "claude"},
                      ScriptCase{"pip", [] { return run_tool_install_action("hermes"); },
                                 "parvo_install_hermes.bat", "hermes"},
                      ScriptCase{"pip_without_row", [] { return run_tool_install_action("aider"); },
                                 "parvo_install_aider.bat", "aider"},
                      ScriptCase{"go", [] { return run_tool_install_action("picoclaw"); },
                                 "parvo_install_picoclaw.bat", "picoclaw"},
                      ScriptCase{"winget", [] { return run_tool_install_action("traecn"); },
                                 "parvo_install_traecn.bat", "traecn"},
                      ScriptCase{"uninstall_files", [] { return uninstall_tool("zeroclaw"); },
                                 "parvo_uninstall_zeroclaw.bat", "zeroclaw"},
                      ScriptCase{"uninstall_store", [] { return uninstall_tool("codexdesktop"); },
                                 "parvo_uninstall_codexdesktop.bat", "codexdesktop"},
                      ScriptCase{"repair", [] { return run_tool_repair_action("qwencode"); },
                                 "parvo_repair_qwencode.bat", "qwencode"},
                      ScriptCase{"runtime_node", [] { return install_environment("node"); },
                                 "parvo_env_node.bat", nullptr, true},
                      ScriptCase{"runtime_python", [] { return install_environment("python"); },
                                 "parvo_env_python.bat", nullptr, true},
                      ScriptCase{"runtime_go", [] { return install_environment("go"); },
                                 "parvo_env_go.bat", nullptr, true},
                      ScriptCase{"runtime_rust", [] { return install_environment("rust"); },
                                 "parvo_env_rust.bat", nullptr, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The desktop installers: the PowerShell file (UTF-8 with byte-order mark)
// and the batch script that runs it.
class DesktopInstaller : public ::testing::TestWithParam<const char*> {};

TEST_P(DesktopInstaller, WritesThePowerShellInstallerAndItsBatch) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  const std::string id = GetParam();
  auto answer = run_tool_install_action(id);
  ASSERT_TRUE(answer) << answer.error();
  const std::string ps1 = testing::read_bytes(env.temp() / ("parvo_install_" + id + ".ps1"));
  ASSERT_TRUE(ps1.starts_with("\xEF\xBB\xBF"));
  testing::expect_bytes_as_file(ps1, "parvo_install_" + id + ".ps1");
  // The batch names the installer beside itself, so it holds no path.
  testing::expect_bytes_as_file(testing::read_bytes(env.temp() / ("parvo_install_" + id + ".bat")),
                                "parvo_install_" + id + ".bat");
  auto calls = testing::wait_for_calls(env, "cmd");
  ASSERT_EQ(calls.size(), 1u);
  testing::expect_script_start(calls[0], env.temp() / ("parvo_install_" + id + ".bat"));
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, DesktopInstaller,
                         ::testing::Values("codexdesktop", "workbuddy"));

// The shipped settings hold no digest for these two files yet (their
// commands refuse them); with one, their scripts are these.
DownloadSettings with_all_digests() {
  DownloadSettings s = *download_settings();
  s.checks["zeroclaw-x86_64-pc-windows-msvc.zip"].sha256 = std::string(64, 'a');
  s.checks["AnthropicClaude-2.26454.2-full.nupkg"].sha256 = std::string(64, 'b');
  return s;
}

TEST(ScriptTexts, ZeroClawWithItsDigest) {
  testing::expect_bytes_as_file(
      os::utf8_to_gbk(tool_install_script_text(tool_display_name("zeroclaw"),
                                               *tool_install_body("zeroclaw", with_all_digests()))),
      "parvo_install_zeroclaw.bat");
}

TEST(ScriptTexts, ClaudeDesktopWithItsDigest) {
  const DownloadSettings s = with_all_digests();
  const auto spec = *desktop_installer_spec("claudedesktop", s);
  testing::expect_bytes_as_file(
      "\xEF\xBB\xBF" + desktop_installer_script("claudedesktop", spec, check_for(s, spec.file)),
      "parvo_install_claudedesktop.ps1");
  testing::expect_bytes_as_file(
      os::utf8_to_gbk(batch_script_text("Parvo - 安装 " + tool_display_name("claudedesktop"),
                                        desktop_installer_body("parvo_install_claudedesktop.ps1"))),
      "parvo_install_claudedesktop.bat");
}

// A file with nothing to check it against is refused before any download:
// the command answers at once, naming the setting, and no script is written.
TEST(MissingDigest, RefusesTheInstallBeforeAnythingRuns) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  env.install_fake("curl");
  env.install_fake("powershell");
  for (const auto& [id, file] :
       {std::pair{"zeroclaw", "zeroclaw-x86_64-pc-windows-msvc.zip"},
        std::pair{"claudedesktop", "AnthropicClaude-2.26454.2-full.nupkg"}}) {
    const auto answer = run_tool_install_action(id);
    ASSERT_FALSE(answer) << id;
    EXPECT_EQ(answer.error(), "缺少校验值: 设置 downloads.verify." + std::string(file) +
                                  " 未给出 sha256 或 signer，为免装上未经校验的文件，已取消下载");
  }
  EXPECT_TRUE(env.calls("cmd").empty());
  EXPECT_TRUE(env.calls("curl").empty());
  EXPECT_TRUE(env.calls("powershell").empty());
  EXPECT_TRUE(std::filesystem::is_empty(env.temp()));
}

// A runtime mirror without a check downloads nothing; winget still runs.
TEST(MissingDigest, LeavesARuntimeMirrorOutWithASay) {
  DownloadSettings s = *download_settings();
  for (const auto& [id, file] :
       {std::pair{"node", "node-v22.20.0-win-x64.zip"},
        std::pair{"python", "python-3.12.10-amd64.exe"},
        std::pair{"go", "go1.23.4.windows-amd64.msi"}, std::pair{"rust", "rustup-init.exe"}}) {
    s.checks[file] = {};
    const auto spec = *runtime_install_spec(id, s);
    EXPECT_EQ(spec.mirror_command,
              "echo   [校验失败] 缺少校验值: 设置 downloads.verify." + std::string(file) +
                  " 未给出 sha256 或 signer，为免装上未经校验的文件，已取消下载")
        << id;
    EXPECT_NE(runtime_setup_fragment(spec, "").find("winget install"), std::string::npos) << id;
  }
}

// Every script that can download through PowerShell: TLS 1.2 is switched on
// in the same PowerShell text before each Invoke-WebRequest, as Windows
// PowerShell 5.1 on older systems offers it only when asked.
TEST(GeneratedScripts, EnableTls12BeforeEveryPowerShellDownload) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  for (const char* id :
       {"claude", "hermes", "picoclaw", "traecn", "codexdesktop", "workbuddy", "clawx"}) {
    ASSERT_TRUE(run_tool_install_action(id)) << id;
  }
  const auto zeroclaw = tool_install_body("zeroclaw", with_all_digests());
  ASSERT_TRUE(os::write_file(env.temp() / "parvo_install_zeroclaw.bat", *zeroclaw));
  for (const char* id : {"node", "python", "go", "rust"}) ASSERT_TRUE(install_environment(id));
  ASSERT_TRUE(run_tool_repair_action("claude"));
  std::size_t downloads = 0;
  for (const auto& file : std::filesystem::directory_iterator(env.temp())) {
    const std::string text = testing::read_bytes(file.path());
    for (auto at = text.find("Invoke-WebRequest"); at != std::string::npos;
         at = text.find("Invoke-WebRequest", at + 1)) {
      ++downloads;
      const auto begins = text.rfind("powershell", at);
      ASSERT_NE(begins, std::string::npos);
      const auto tls = text.find("[Net.ServicePointManager]::SecurityProtocol=", begins);
      EXPECT_LT(tls, at) << file.path();
      EXPECT_NE(text.substr(tls, at - tls).find("-bor [Net.SecurityProtocolType]::Tls12"),
                std::string::npos);
    }
  }
  EXPECT_GT(downloads, 0u);
}

// The elevated MSIX install gets its arguments as one line, each quoted by
// the Windows rules (Start-Process would join them with bare blanks).
TEST(DesktopInstallerScript, QuotesTheElevatedArguments) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  ASSERT_TRUE(run_tool_install_action("codexdesktop"));
  const std::string ps1 = testing::read_bytes(env.temp() / "parvo_install_codexdesktop.ps1");
  EXPECT_EQ(ps1.find("-ArgumentList @("), std::string::npos);
  EXPECT_NE(ps1.find("ForEach-Object { '\"' + (($_ -replace '(\\\\*)\"', '$1$1\\\"') -replace "
                     "'(\\\\+)$', '$1$1') + '\"' }) -join ' '"),
            std::string::npos);
  EXPECT_NE(ps1.find("Start-Process -FilePath 'powershell' -ArgumentList $argLine -Verb RunAs"),
            std::string::npos);
}

// The Node.js mirror adds its folder to the user's Path as stored: an entry
// such as %USERPROFILE%\bin stays unexpanded and the value keeps its type.
// The .NET environment calls would read it expanded and write REG_SZ.
TEST(ScriptTexts, TheNodeMirrorKeepsTheUsersPathAsStored) {
  const std::string mirror = runtime_install_spec("node", with_all_digests())->mirror_command;
  EXPECT_EQ(mirror.find("GetEnvironmentVariable('Path'"), std::string::npos) << mirror;
  EXPECT_EQ(mirror.find("SetEnvironmentVariable('Path'"), std::string::npos) << mirror;
  const auto read = mirror.find(
      "$p=$k.GetValue('Path','',[Microsoft.Win32.RegistryValueOptions]::"
      "DoNotExpandEnvironmentNames)");
  const auto kind = mirror.find("$t=$k.GetValueKind('Path')");
  const auto write = mirror.find("$k.SetValue('Path',$n+';'+$p,$t)");
  EXPECT_NE(read, std::string::npos) << mirror;
  EXPECT_NE(kind, std::string::npos) << mirror;
  EXPECT_NE(write, std::string::npos) << mirror;
  EXPECT_LT(read, write);
  EXPECT_LT(kind, write);
}

// Every script that downloads a program and starts it finds the private
// folder it checks that program in, made or restricted before the script
// starts; where it cannot be made, nothing starts.
TEST(PrivateDownloads, EveryScriptThatStartsADownloadHasItsPrivateFolder) {
  const auto update = [] {
    const auto settings = update_settings();
    return run_app_update("0.1.70", "9.9.9", settings->server + kUpdateFolder + "Parvo.exe", 3);
  };
  struct Case {
    const char* label;
    std::function<Result<bool>()> command;
  };
  const Case cases[] = {
      {"runtime", [] { return install_environment("python"); }},
      {"tool with a runtime", [] { return run_tool_install_action("hermes"); }},
      {"repair", [] { return run_tool_repair_action("qwencode"); }},
      {"self-update", update},
  };
  for (const auto& c : cases) {
    TestEnv env;
    env.install_fake("cmd", testing::script_cmd());
    const auto folder = env.local_app_data() / "parvo-downloads";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    auto answer = c.command();
    ASSERT_TRUE(answer) << c.label << ": " << answer.error();
    EXPECT_EQ(testing::wait_for_calls(env, "cmd").size(), 1u) << c.label;
    if (testing::file_rights_are_kept()) {
      const auto kept_private = os::is_private_file(folder);
      EXPECT_TRUE(kept_private && *kept_private) << c.label;
    }
  }
  for (const auto& c : cases) {
    TestEnv env;
    env.install_fake("cmd", testing::script_cmd());
    env.write("AppData/Local/parvo-downloads", "a file in the way");
    auto answer = c.command();
    ASSERT_FALSE(answer) << c.label;
    EXPECT_TRUE(answer.error().starts_with("创建下载文件夹失败: ")) << c.label << answer.error();
    EXPECT_TRUE(env.calls("cmd").empty()) << c.label;
  }
}

TEST(ClaudeDesktopLaunchScript, IsTheFixedScriptWithTheGuardInPlace) {
  testing::expect_bytes_as_file(claude_desktop_launch_script(), "claude_desktop_launch.ps1");
}

}  // namespace
}  // namespace parvo
