// Generated install steps run by real PowerShell in the folders users have:
// download sources tried in turn, and brackets in the profile and TEMP
// folders, which PowerShell reads as wildcards where a parameter takes one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"
#include "lifecycle/download_settings.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/powershell_support.hpp"
#include "lifecycle/tool_install.hpp"
#include "support/file_server.hpp"

namespace parvo {
namespace {

using testing::pwsh;
using testing::TestEnv;
using testing::text_between;
namespace fs = std::filesystem;
using InstallSteps = testing::PowerShellTest;

// A zip holding `name` with `bytes`, made by PowerShell, and its SHA-256.
struct Zip {
  std::string bytes, sha256;
};
Zip make_zip(const fs::path& work, const std::string& name, const std::string& bytes) {
  fs::create_directories(work / "zip-src");
  EXPECT_TRUE(os::write_file(work / "zip-src" / name, bytes));
  const fs::path zip = work / "made.zip";
  auto made = pwsh({"-Command", "Compress-Archive -LiteralPath '" +
                                    to_utf8(work / "zip-src" / name) + "' -DestinationPath '" +
                                    to_utf8(zip) + "'; (Get-FileHash -LiteralPath '" +
                                    to_utf8(zip) + "' -Algorithm SHA256).Hash"});
  EXPECT_TRUE(made && made->exit_code == 0) << (made ? made->out + made->err : "no pwsh");
  return {testing::read_bytes(zip), made ? std::string(trim_space(made->out)) : ""};
}

// Only the last of the three ZeroClaw sources serves the archive: both
// proxies answer 404, so the program comes from the GitHub address itself
// (served here in GitHub's place).
TEST_F(InstallSteps, ZeroClawInstallsFromItsThirdSource) {
  TestEnv env;
  const std::string release =
      "/zeroclaw-labs/zeroclaw/releases/download/v0.8.2/zeroclaw-x86_64-pc-windows-msvc.zip";
  const Zip zip = make_zip(env.root(), "zeroclaw.exe", "the zeroclaw program");
  testing::FileServer server(std::map<std::string, std::string>{{"/github" + release, zip.bytes}});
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
  EXPECT_EQ(ran->exit_code, 0) << ran->out << ran->err;
  EXPECT_EQ(testing::read_bytes(env.local_app_data() / "Programs" / "zeroclaw" / "zeroclaw.exe"),
            "the zeroclaw program");
  const std::string github_here = server.base() + "/github" + release;
  EXPECT_EQ(server.requests(),
            (std::vector<std::string>{"/proxy-a/" + github_here, "/proxy-b/" + github_here,
                                      "/github" + release}));
}

}  // namespace
}  // namespace parvo
