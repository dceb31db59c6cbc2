// Generated install steps run by real PowerShell in the folders users have:
// download sources tried in turn, and brackets in the profile and TEMP
// folders, which PowerShell reads as wildcards where a parameter takes one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"
#include "lifecycle/claude_desktop_script.hpp"
#include "lifecycle/desktop_installer.hpp"
#include "lifecycle/download_settings.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/powershell_support.hpp"
#include "lifecycle/runtime_setup.hpp"
#include "lifecycle/tool_install.hpp"
#include "support/file_server.hpp"

namespace parvo {
namespace {

using testing::pwsh;
using testing::TestEnv;
using testing::text_between;
namespace fs = std::filesystem;
using InstallSteps = testing::PowerShellTest;

// A zip of `relative` (a file, or a folder with one file) holding `bytes`,
// made by PowerShell, and the zip's SHA-256.
struct Zip {
  std::string bytes, sha256;
};
Zip make_zip(const fs::path& work, const fs::path& relative, const std::string& bytes) {
  const fs::path source = work / "zip-src";
  fs::create_directories((source / relative).parent_path());
  EXPECT_TRUE(os::write_file(source / relative, bytes));
  const fs::path zip = work / "made.zip";
  const fs::path top = source / *relative.begin();
  auto made =
      pwsh({"-Command", "Compress-Archive -LiteralPath '" + to_utf8(top) + "' -DestinationPath '" +
                            to_utf8(zip) + "'; (Get-FileHash -LiteralPath '" + to_utf8(zip) +
                            "' -Algorithm SHA256).Hash"});
  EXPECT_TRUE(made && made->exit_code == 0) << (made ? made->out + made->err : "no pwsh");
  return {testing::read_bytes(zip), made ? std::string(trim_space(made->out)) : ""};
}

// The folders of a user whose name holds a bracket: the profile with
// LOCALAPPDATA below it, and TEMP there too.
struct UserFolders {
  const char* user;
  fs::path local, temp;
};
UserFolders bracket_user(TestEnv& env, const char* user) {
  const fs::path home = env.root() / user;
  UserFolders f{user, home / "AppData" / "Local", home / "AppData" / "Local" / "Temp"};
  fs::create_directories(f.temp);
  env.set("USERPROFILE", to_utf8(home));
  env.set("LOCALAPPDATA", to_utf8(f.local));
  env.set("TEMP", to_utf8(f.temp));
  return f;
}
// A balanced pair, which PowerShell reads as a set of letters, and a lone
// "[", which it refuses as a pattern.
constexpr const char* kBracketUsers[] = {"Li [Dev]", "Li [Dev"};

// A fake curl.exe that writes `bytes` where its "-o" argument says, as the
// Node.js mirror step runs it.
void install_downloading_curl(TestEnv& env, const std::string& bytes) {
  const Json plan = {{"cases", Json::array({{{"args", {"-fL", "-o"}},
                                             {"write_arg", 2},
                                             {"file_hex", testing::hex(bytes)},
                                             {"exit", 0}}})}};
  env.install_fake("curl.exe", plan);
  // The fake finds its plan by its name without the extension.
  std::ofstream(env.bin() / "curl.fake") << plan.dump();
}

// Only the last of the three ZeroClaw sources serves the archive: both
// proxies answer 404, so the program comes from the GitHub address itself
// (served here in GitHub's place), into a profile folder with brackets.
TEST_F(InstallSteps, ZeroClawInstallsFromItsThirdSource) {
  const std::string release =
      "/zeroclaw-labs/zeroclaw/releases/download/v0.8.2/zeroclaw-x86_64-pc-windows-msvc.zip";
  for (const char* user : kBracketUsers) {
    TestEnv env;
    const UserFolders folders = bracket_user(env, user);
    const Zip zip = make_zip(env.root(), "zeroclaw.exe", "the zeroclaw program");
    testing::FileServer server(
        std::map<std::string, std::string>{{"/github" + release, zip.bytes}});
    DownloadSettings settings = *download_settings();
    settings.github_proxies = {server.base() + "/proxy-a/", server.base() + "/proxy-b/"};
    settings.checks["zeroclaw-x86_64-pc-windows-msvc.zip"] = {zip.sha256, ""};
    const std::string body = *tool_install_body("zeroclaw", settings);
    std::string command = text_between(body, "-Command \"", "\" && ");
    ASSERT_FALSE(command.empty()) << body;
    const std::string github = "https://github.com";
    const auto at = command.find("'" + github + release + "'");
    ASSERT_NE(at, std::string::npos) << command;
    command.replace(at + 1, github.size(), server.base() + "/github");

    auto ran = pwsh({"-Command", command});
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(ran->exit_code, 0) << user << ": " << ran->out << ran->err;
    EXPECT_EQ(testing::read_bytes(folders.local / "Programs" / "zeroclaw" / "zeroclaw.exe"),
              "the zeroclaw program")
        << user;
    const std::string github_here = server.base() + "/github" + release;
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"/proxy-a/" + github_here, "/proxy-b/" + github_here,
                                        "/github" + release}));
  }
}

// The Node.js mirror step unpacks the archive it checked, held shut in a
// private folder, below a profile folder with brackets. (Linux has no registry, so the step's last
// part, the user's Path, fails here and is not judged.)
TEST_F(InstallSteps, NodeMirrorUnpacksBelowAUserFolderWithBrackets) {
  for (const char* user : kBracketUsers) {
    TestEnv env;
    const UserFolders folders = bracket_user(env, user);
    ASSERT_TRUE(os::make_private_folder(folders.local / "parvo-downloads"));
    const Zip zip =
        make_zip(env.root(), fs::path("node-v22.20.0-win-x64") / "node.exe", "the node program");
    install_downloading_curl(env, zip.bytes);
    DownloadSettings settings = *download_settings();
    settings.checks["node-v22.20.0-win-x64.zip"] = {zip.sha256, ""};
    const std::string mirror = runtime_install_spec("node", settings)->mirror_command;
    const std::string command = text_between(mirror, "powershell -NoProfile -Command \"", "\"");
    ASSERT_FALSE(command.empty()) << mirror;
    auto ran = pwsh({"-Command", command});
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(
        testing::read_bytes(folders.local / "parvo-node" / "node-v22.20.0-win-x64" / "node.exe"),
        "the node program")
        << user << ": " << ran->out << ran->err;
    // Downloaded into a fresh private folder, gone once unpacked.
    EXPECT_TRUE(fs::is_empty(folders.local / "parvo-downloads")) << user;
  }
}

// The Claude desktop update with its complete package in TEMP: Update.exe
// runs from the profile's LOCALAPPDATA with both its outputs kept beside the
// log. It leaves no app here, so the step after it fails, and says so.
TEST_F(InstallSteps, ClaudeDesktopUpdateStartsUpdateExeUnderFoldersWithBrackets) {
  const std::string nuspec =
      "<?xml version=\"1.0\"?><package><metadata><id>AnthropicClaude</id>"
      "<version>2.26454.2</version></metadata></package>";
  for (const char* user : kBracketUsers) {
    TestEnv env;
    const UserFolders folders = bracket_user(env, user);
    const Zip zip = make_zip(env.root(), "AnthropicClaude.nuspec", nuspec);
    ASSERT_TRUE(os::write_file(folders.temp / "AnthropicClaude-2.26454.2-full.nupkg", zip.bytes));
    const Json probe = {
        {"cases", Json::array({{{"args", {"-sS"}},
                                {"stdout", "HTTP/1.1 206\r\nContent-Range: bytes 0-0/" +
                                               std::to_string(zip.bytes.size()) + "\r\n\r\n"},
                                {"exit", 0}}})}};
    env.install_fake("curl.exe", probe);
    std::ofstream(env.bin() / "curl.fake") << probe.dump();
    const fs::path squirrel = folders.local / "AnthropicClaude";
    const Json update = {{"cases", Json::array({{{"args", {"--update"}},
                                                 {"stdout", "squirrel ran"},
                                                 {"stderr", "squirrel warned"},
                                                 {"exit", 0}}})}};
    env.install_fake("Update.exe", update, squirrel);
    std::ofstream(squirrel / "Update.fake") << update.dump();
    const auto spec = *desktop_installer_spec("claudedesktop", *download_settings());
    const fs::path script = folders.temp / "installer.ps1";
    ASSERT_TRUE(
        os::write_file(script, desktop_installer_script("claudedesktop", spec, {zip.sha256, ""})));

    auto ran = pwsh({"-File", to_utf8(script)});
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(ran->exit_code, 1) << user;
    EXPECT_NE(ran->out.find("[更新失败] 未发现目标版本"), std::string::npos)
        << user << ": " << ran->out;
    const auto calls = env.calls("Update", squirrel);
    ASSERT_EQ(calls.size(), 1u) << user << ": " << ran->out;
    ASSERT_EQ(calls[0]["args"].size(), 2u) << calls[0].dump();
    EXPECT_EQ(calls[0]["args"][0], "--update");
    EXPECT_TRUE(calls[0]["args"][1].get<std::string>().starts_with(
        to_utf8(folders.temp / "parvo-claude-release-")))
        << calls[0].dump();
    EXPECT_EQ(calls[0]["cwd"], to_utf8(squirrel));
    const fs::path log = folders.temp / "parvo-claudedesktop-install-error.log";
    EXPECT_EQ(testing::read_bytes(fs::path(log).concat(".stdout")), "squirrel ran") << user;
    EXPECT_EQ(testing::read_bytes(fs::path(log).concat(".stderr")), "squirrel warned") << user;
  }
}

// The Claude desktop launch starts the pinned build from a profile folder
// with brackets. (Linux reads no version resource: Get-Item stands in with
// the pinned build's version.)
TEST_F(InstallSteps, ClaudeDesktopLaunchStartsThePinnedBuildUnderFoldersWithBrackets) {
  const std::string version_standin =
      "function Get-Item { [CmdletBinding()] param([string]$LiteralPath) "
      "[pscustomobject]@{ VersionInfo = [pscustomobject]@{ ProductVersion = '2.26454.2' } } }\n";
  for (const char* user : kBracketUsers) {
    TestEnv env;
    const UserFolders folders = bracket_user(env, user);
    const fs::path exe = folders.local / "AnthropicClaude" / "app-2.26454.2" / "claude.exe";
    fs::create_directories(exe.parent_path());
    ASSERT_TRUE(os::write_file(exe, "#!/bin/sh\necho started >> \"$PARVO_STARTED\"\n"));
    fs::permissions(exe, fs::perms::owner_all);
    const fs::path started = env.root() / "started.txt";
    env.set("PARVO_STARTED", to_utf8(started));
    auto ran = pwsh({"-Command", version_standin + claude_desktop_launch_script()});
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(ran->exit_code, 0) << user << ": " << ran->out << ran->err;
    EXPECT_TRUE(testing::wait_for_file(started)) << user << ": " << ran->err;
  }
}

}  // namespace
}  // namespace parvo
