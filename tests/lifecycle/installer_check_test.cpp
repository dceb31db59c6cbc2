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
#include "lifecycle/app_update_script.hpp"
#include "lifecycle/artefact_check.hpp"
#include "lifecycle/desktop_installer.hpp"
#include "lifecycle/download_settings.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/powershell_support.hpp"
#include "lifecycle/runtime_setup.hpp"
#include "lifecycle/update_settings.hpp"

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

// A signature cmdlet that reports `status` and `signer` for any file, as
// a signed installer gives them.
std::string signature_standin(const std::string& status, const std::string& signer) {
  return "function Get-AuthenticodeSignature { [CmdletBinding()] param([string]$LiteralPath) "
         "$cert = New-Object psobject; $cert | Add-Member -MemberType ScriptMethod -Name "
         "GetNameInfo -Value { param($type, $issuer) '" +
         signer + "' }; [pscustomobject]@{ Status = '" + status +
         "'; SignerCertificate = $cert } }\n";
}

// Get-Item whose file carries the product version `version` (a.b.c.d), as an
// installer's version resource would; Linux PowerShell reads none.
std::string version_standin(const std::string& version) {
  return "function Get-Item { [CmdletBinding()] param([string]$LiteralPath) "
         "$v = [version]'" +
         version +
         "'; [pscustomobject]@{ VersionInfo = [pscustomobject]@{ ProductMajorPart = $v.Major; "
         "ProductMinorPart = $v.Minor; ProductBuildPart = $v.Build; ProductPrivatePart = "
         "$v.Revision } } }\n";
}

using testing::pwsh;
using InstallerCheck = testing::PowerShellTest;

// curl as the installer runs it: the size probe prints `head`, the download
// succeeds.
Json curl_plan(const std::string& head) {
  return {
      {"cases", Json::array({{{"args", {"-sS"}}, {"stdout", head}}, {{"args", {"-f", "-L"}}}})}};
}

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
    const Json probe = curl_plan("HTTP/1.1 206\r\nContent-Range: bytes 0-0/3\r\n\r\n");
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
  const Json probe = curl_plan("HTTP/1.1 206\r\nContent-Range: bytes 0-0/3\r\n\r\n");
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

// The WorkBuddy installer with its complete package in TEMP, checked by a
// signature or a digest: only a file that passes is started, also from a
// profile folder whose name holds a lone "[".
TEST_F(InstallerCheck, ADesktopPackageIsStartedOnlyWhenItPassesItsCheck) {
  const std::string signer = "Tencent Technology (Shenzhen) Company Limited";
  // The package: a program that notes that it ran.
  const std::string program = "#!/bin/sh\necho started >> \"$PARVO_STARTED\"\n";
  const std::string digest = "2dba98e660beb8a5914a8abd61cd071153958ce11eead801fe24087973c6dec9";
  struct Case {
    const char* name;
    ArtefactCheck check;
    std::string standin;
    const char* user;  // the profile folder's name; empty: the test's own
    bool started;
  };
  const Case cases[] = {
      {"valid signature", {"", signer}, signature_standin("Valid", signer), "", true},
      {"another signer", {"", signer}, signature_standin("Valid", "Someone Else"), "", false},
      {"matching digest", {digest, ""}, "", "", true},
      {"matching digest, bracket", {digest, ""}, "", "Li [Dev", true},
  };
  for (const auto& c : cases) {
    TestEnv env;
    fs::path temp = env.temp();
    if (*c.user) {
      temp = env.root() / c.user / "AppData" / "Local" / "Temp";
      fs::create_directories(temp);
      env.set("TEMP", to_utf8(temp));
    }
    const Json probe = curl_plan("HTTP/1.1 206\r\nContent-Range: bytes 0-0/" +
                                 std::to_string(program.size()) + "\r\n\r\n");
    env.install_fake("curl.exe", probe);
    std::ofstream(env.bin() / "curl.fake") << probe.dump();
    const fs::path package = temp / "WorkBuddySetup.exe";
    ASSERT_TRUE(os::write_file(package, program));
    fs::permissions(package, fs::perms::owner_all);
    const fs::path started = temp / "started.txt";
    env.set("PARVO_STARTED", to_utf8(started));
    const auto spec = *desktop_installer_spec("workbuddy", *download_settings());
    const fs::path script = temp / "installer.ps1";
    ASSERT_TRUE(
        os::write_file(script, c.standin + desktop_installer_script("workbuddy", spec, c.check)));
    auto ran = pwsh({"-File", to_utf8(script)});
    ASSERT_TRUE(ran) << ran.error().message;
    if (c.started) {
      EXPECT_EQ(ran->exit_code, 0) << c.name << ": " << ran->out;
      EXPECT_NE(ran->out.find("下载完成且校验通过"), std::string::npos) << c.name << ran->out;
      EXPECT_NE(ran->out.find("安装向导已打开"), std::string::npos) << c.name << ran->out;
      EXPECT_TRUE(testing::wait_for_file(started)) << c.name << ": " << ran->out;
      EXPECT_EQ(testing::read_bytes(started), "started\n") << c.name;
      EXPECT_TRUE(fs::exists(package)) << c.name;
    } else {
      EXPECT_EQ(ran->exit_code, 1) << c.name << ": " << ran->out;
      EXPECT_NE(ran->out.find("[校验失败] WorkBuddy 安装包"), std::string::npos) << c.name;
      EXPECT_FALSE(fs::exists(started)) << c.name;
      EXPECT_FALSE(fs::exists(package)) << c.name;
    }
  }
}

// The self-update's PowerShell line, as its batch script runs it: the
// installer is moved into a fresh private folder, checked for its signature
// and version there, and started from it; one that fails is deleted. Also
// from a profile folder whose name holds a lone "[".
TEST_F(InstallerCheck, AnUpdateSignedByTheSignerIsStartedAndNoOtherIs) {
  const auto settings = update_settings();
  ASSERT_TRUE(settings) << settings.error();
  const auto script = app_update_script(
      "0.1.70", "9.9.9", settings->server + kUpdateFolder + "Parvo.exe", 3, *settings);
  ASSERT_TRUE(script) << script.error();
  const std::string step =
      testing::text_between(*script, "if defined OK powershell -NoProfile -Command \"", "\"");
  ASSERT_FALSE(step.empty()) << *script;
  // Parvo is ended only after that line has started the installer.
  EXPECT_LT(script->find(step), script->find("taskkill")) << *script;

  struct Case {
    const char* name;
    std::string standin;
    const char* user;  // the profile folder's name; empty: the test's own
    bool passes;
  };
  const Case cases[] = {
      {"signed by the signer, newer",
       signature_standin("Valid", settings->signer) + version_standin("9.9.9.0"), "", true},
      {"signed by the signer, newer, bracket",
       signature_standin("Valid", settings->signer) + version_standin("9.9.9.0"), "Li [Dev", true},
      {"signed by another, newer",
       signature_standin("Valid", settings->signer + " Ltd") + version_standin("9.9.9.0"), "",
       false},
      {"signed by the signer, not newer",
       signature_standin("Valid", settings->signer) + version_standin("0.1.70.0"), "", false},
  };
  for (const auto& c : cases) {
    TestEnv env;
    fs::path local = env.local_app_data();
    if (*c.user) {
      local = env.root() / c.user / "AppData" / "Local";
      fs::create_directories(local / "Temp");
      env.set("LOCALAPPDATA", to_utf8(local));
      env.set("TEMP", to_utf8(local / "Temp"));
    }
    const fs::path downloads = local / "parvo-downloads";
    ASSERT_TRUE(os::make_private_folder(downloads));
    const fs::path dest = local / "Temp" / "Parvo_9.9.9_update.exe";
    fs::create_directories(dest.parent_path());
    ASSERT_TRUE(os::write_file(dest, "#!/bin/sh\necho started >> \"$PARVO_STARTED\"\n"));
    fs::permissions(dest, fs::perms::owner_all);
    env.set("DEST", to_utf8(dest));
    const fs::path started = env.root() / "started.txt";
    env.set("PARVO_STARTED", to_utf8(started));
    auto ran = pwsh({"-Command", c.standin + step});
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->exit_code, c.passes ? 0 : 1) << c.name << ": " << ran->out << ran->err;
    // Taken from TEMP either way, so never resumed.
    EXPECT_FALSE(fs::exists(dest)) << c.name;
    std::vector<fs::path> kept;
    for (const auto& entry : fs::recursive_directory_iterator(downloads)) {
      if (entry.is_regular_file()) kept.push_back(entry.path());
    }
    if (c.passes) {
      EXPECT_TRUE(testing::wait_for_file(started)) << c.name;
      EXPECT_EQ(testing::read_bytes(started), "started\n") << c.name;
      ASSERT_EQ(kept.size(), 1u) << c.name;
      EXPECT_EQ(kept[0].filename(), "Parvo_9.9.9_update.exe");
    } else {
      EXPECT_NE(ran->out.find("[校验失败] Parvo 安装包"), std::string::npos) << ran->out;
      EXPECT_FALSE(fs::exists(started)) << c.name;
      EXPECT_TRUE(kept.empty()) << c.name;
    }
  }
}

// The mirror installs of Rust, Go and Python, as their batch lines run
// them: the download lands in a fresh folder of the private one, and the
// program starts from there only after its check passed, in the same
// PowerShell. The folder is gone afterwards either way.
TEST_F(InstallerCheck, AMirrorProgramStartsFromThePrivateFolderOnlyAfterItsCheck) {
  // A curl.exe that "downloads" a program noting its arguments, and notes
  // the address it was given.
  const std::string program = "#!/bin/sh\necho \"$*\" >> \"$PARVO_STARTED\"\n";
  const std::string curl =
      "#!/bin/sh\nprintf '%s\\n' \"$4\" >> \"$PARVO_CURL_LOG\"\n"
      "printf '#!/bin/sh\\necho \"$*\" >> \"$PARVO_STARTED\"\\n' > \"$3\"\nchmod +x \"$3\"\n";
  TestEnv scratch;
  ASSERT_TRUE(os::write_file(scratch.root() / "program", program));
  auto hashed =
      pwsh({"-Command", "(Get-FileHash -LiteralPath '" + to_utf8(scratch.root() / "program") +
                            "' -Algorithm SHA256).Hash"});
  ASSERT_TRUE(hashed && hashed->exit_code == 0);
  const std::string digest(trim_space(hashed->out));
  const std::string other(64, 'a');
  struct Case {
    const char* name;
    const char* runtime;
    const char* file;
    std::string sha256;   // empty: the shipped check
    const char* user;     // the profile folder's name; empty: the test's own
    const char* started;  // the program's arguments; empty: never started
    const char* refusal;
  };
  const Case cases[] = {
      {"rust", "rust", "rustup-init.exe", digest, "", "-y --default-toolchain stable", ""},
      {"rust, bracket", "rust", "rustup-init.exe", digest, "Li [Dev",
       "-y --default-toolchain stable", ""},
      {"rust, another file", "rust", "rustup-init.exe", other, "", "",
       "[校验失败] Rustup 安装程序"},
      {"go, another file", "go", "go1.23.4.windows-amd64.msi", other, "", "",
       "[校验失败] Go 安装包"},
      // No signature can be read here, which is a failed check.
      {"python, unsigned", "python", "python-3.12.10-amd64.exe", "", "", "",
       "[校验失败] Python 安装包"},
  };
  for (const auto& c : cases) {
    TestEnv env;
    fs::path local = env.local_app_data();
    if (*c.user) {
      local = env.root() / c.user / "AppData" / "Local";
      env.set("LOCALAPPDATA", to_utf8(local));
    }
    const fs::path downloads = local / "parvo-downloads";
    ASSERT_TRUE(os::make_private_folder(downloads));
    ASSERT_TRUE(os::write_file(env.bin() / "curl.exe", curl));
    fs::permissions(env.bin() / "curl.exe", fs::perms::owner_all);
    const fs::path started = env.root() / "started.txt";
    const fs::path curl_log = env.root() / "curl.txt";
    env.set("PARVO_STARTED", to_utf8(started));
    env.set("PARVO_CURL_LOG", to_utf8(curl_log));
    env.set("PATH", to_utf8(env.bin()) + ":" + os::get_env("PATH").value_or(""));
    DownloadSettings settings = *download_settings();
    if (!c.sha256.empty()) settings.checks[c.file] = {c.sha256, ""};
    const std::string mirror = runtime_install_spec(c.runtime, settings)->mirror_command;
    const std::string text =
        testing::text_between(mirror, "powershell -NoProfile -Command \"", "\"");
    ASSERT_FALSE(text.empty()) << mirror;

    auto ran = pwsh({"-Command", text});
    ASSERT_TRUE(ran);
    const std::string asked = testing::read_bytes(curl_log);
    EXPECT_TRUE(asked.ends_with("/" + std::string(c.file) + "\n")) << c.name << ": " << asked;
    if (*c.started) {
      EXPECT_EQ(ran->exit_code, 0) << c.name << ": " << ran->out << ran->err;
      EXPECT_EQ(testing::read_bytes(started), std::string(c.started) + "\n") << c.name;
    } else {
      EXPECT_EQ(ran->exit_code, 1) << c.name;
      EXPECT_NE(ran->out.find(c.refusal), std::string::npos) << c.name << ": " << ran->out;
      EXPECT_FALSE(fs::exists(started)) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(downloads)) << c.name;
  }
  EXPECT_NE(runtime_install_spec("rust", *download_settings())
                ->mirror_command.find(
                    "/rustup/rustup/archive/1.28.2/x86_64-pc-windows-msvc/rustup-init.exe"),
            std::string::npos);
}

}  // namespace
}  // namespace parvo
