// The checks of downloaded files, run by real PowerShell: a check whose
// cmdlet fails is a failed check, also where errors do not stop the script,
// and a file passes only with the digest the settings hold.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"
#include "lifecycle/artefact_check.hpp"
#include "lifecycle/desktop_installer.hpp"
#include "lifecycle/download_settings.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/runtime_setup.hpp"

namespace parvo {
namespace {

using testing::TestEnv;
namespace fs = std::filesystem;

// A cmdlet whose module cannot load raises a terminating error of its own,
// which 'Continue' does not turn into the end of the script.
std::string failing_cmdlet(const char* name, const char* params) {
  return "function " + std::string(name) + " { [CmdletBinding()] param(" + params +
         ") $PSCmdlet.ThrowTerminatingError([System.Management.Automation.ErrorRecord]::new("
         "[Exception]::new('module could not be loaded'), 'ModuleLoad', 'NotInstalled', "
         "$null)) }\n";
}

std::expected<os::ChildOutput, os::RunFailure> pwsh(const std::vector<std::string>& args) {
  os::ChildSpec spec;
  spec.program = PARVO_PWSH;
  spec.args = {"-NoProfile", "-NonInteractive"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env.emplace_back("PATH", os::get_env("PATH").value_or("") + ":" + PARVO_DOTNET_DIR);
  return os::run_captured(spec, std::chrono::seconds(120));
}

class InstallerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Wine has no PowerShell; the native build runs these";
#endif
    ASSERT_STRNE(PARVO_PWSH, "") << "PowerShell missing: run scripts/install.sh";
  }
};

// The WorkBuddy installer with its complete package already in TEMP: the
// signature cmdlet fails, so the package is deleted and never started.
TEST_F(InstallerCheck, ADesktopCheckWhoseCmdletFailsInstallsNothing) {
  struct Case {
    ArtefactCheck check;
    std::string cmdlet;
  };
  const Case cases[] = {
      {{"", "Tencent Technology (Shenzhen) Company Limited"},
       failing_cmdlet("Get-AuthenticodeSignature", "[string]$LiteralPath")},
      {{std::string(64, 'a'), ""},
       failing_cmdlet("Get-FileHash", "[string]$LiteralPath, [string]$Algorithm")},
  };
  for (const auto& c : cases) {
    TestEnv env;
    // The size probe learns the package's size: the 3 bytes already there.
    const Json probe = {{"stdout", "HTTP/1.1 206\r\nContent-Range: bytes 0-0/3\r\n\r\n"}};
    env.install_fake("curl.exe", probe);
    // The fake finds its plan by its name without the extension.
    std::ofstream(env.bin() / "curl.fake") << probe.dump();
    const fs::path package = env.temp() / "WorkBuddySetup.exe";
    ASSERT_TRUE(os::write_file(package, "abc"));
    const auto spec = *desktop_installer_spec("workbuddy", *download_settings());
    const fs::path script = env.temp() / "installer.ps1";
    ASSERT_TRUE(
        os::write_file(script, c.cmdlet + desktop_installer_script("workbuddy", spec, c.check)));
    auto ran = pwsh({"-File", to_utf8(script)});
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(ran->exit_code, 1) << ran->out;
    EXPECT_NE(ran->out.find("本地已有完整安装包"), std::string::npos) << ran->out;
    EXPECT_NE(ran->out.find("[校验失败] WorkBuddy 安装包"), std::string::npos) << ran->out;
    EXPECT_EQ(ran->out.find("下载完成且校验通过"), std::string::npos) << ran->out;
    EXPECT_EQ(ran->out.find("安装向导"), std::string::npos) << ran->out;
    EXPECT_FALSE(fs::exists(package));
  }
}

// A user name may hold brackets, which PowerShell reads as a wildcard where
// a parameter takes one: the download still starts, into TEMP as it is.
TEST_F(InstallerCheck, ADesktopDownloadStartsFromATempHoldingBrackets) {
  TestEnv env;
  const fs::path temp = env.root() / "Li [Dev]" / "AppData" / "Local" / "Temp";
  fs::create_directories(temp);
  env.set("TEMP", to_utf8(temp));
  const Json probe = {{"stdout", "HTTP/1.1 206\r\nContent-Range: bytes 0-0/3\r\n\r\n"}};
  env.install_fake("curl.exe", probe);
  std::ofstream(env.bin() / "curl.fake") << probe.dump();
  const auto spec = *desktop_installer_spec("workbuddy", *download_settings());
  const fs::path script = temp / "installer.ps1";
  ASSERT_TRUE(os::write_file(
      script, desktop_installer_script("workbuddy", spec, {std::string(64, 'a'), ""})));
  auto ran = pwsh({"-File", to_utf8(script)});
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(ran->out.find("[下载失败]"), std::string::npos) << ran->out;
  const std::string dest = to_utf8(temp / "WorkBuddySetup.exe");
  bool downloaded = false;
  for (const auto& call : env.calls("curl")) {
    const auto& args = call["args"];
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      downloaded = downloaded || (args[i] == "--output" && args[i + 1] == dest);
    }
  }
  EXPECT_TRUE(downloaded) << ran->out;
}

// The rustup mirror's check, as its batch line runs it: rustup-init with the
// digest that the settings hold stays, any other file is deleted and fails
// the line (which then runs nothing after it).
TEST_F(InstallerCheck, RustupInitPassesOnlyWithTheDigestInTheSettings) {
  TestEnv env;
  const fs::path rustup = env.temp() / "parvo-rs" / "rustup-init.exe";
  fs::create_directories(rustup.parent_path());
  ASSERT_TRUE(os::write_file(rustup, "a fake rustup-init"));
  auto digest = pwsh(
      {"-Command", "(Get-FileHash -LiteralPath '" + to_utf8(rustup) + "' -Algorithm SHA256).Hash"});
  ASSERT_TRUE(digest && digest->exit_code == 0);
  DownloadSettings settings = *download_settings();
  settings.checks["rustup-init.exe"] = {std::string(trim_space(digest->out)), ""};
  const std::string mirror = runtime_install_spec("rust", settings)->mirror_command;
  // The part between the download and the two "set" lines.
  const auto begins = mirror.find("powershell -NoProfile -Command \"");
  ASSERT_NE(begins, std::string::npos) << mirror;
  const auto text_at = begins + std::string("powershell -NoProfile -Command \"").size();
  const std::string text = mirror.substr(text_at, mirror.find("\" && set ", text_at) - text_at);
  EXPECT_NE(mirror.find("/rustup/rustup/archive/1.28.2/x86_64-pc-windows-msvc/rustup-init.exe"),
            std::string::npos);

  auto passed = pwsh({"-Command", text});
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->exit_code, 0) << passed->out;
  EXPECT_TRUE(fs::exists(rustup));

  ASSERT_TRUE(os::write_file(rustup, "another file"));
  auto refused = pwsh({"-Command", text});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->exit_code, 1);
  EXPECT_NE(refused->out.find("[校验失败] Rustup 安装程序"), std::string::npos) << refused->out;
  EXPECT_FALSE(fs::exists(rustup));
}

}  // namespace
}  // namespace parvo
