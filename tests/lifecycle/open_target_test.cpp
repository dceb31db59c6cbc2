// open_url and open_tool_config_folder with the opener injected.
#include <gtest/gtest.h>

#include "core/utf8_path.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "support/test_env.hpp"

namespace parvo {
namespace {

struct Recorder {
  std::vector<std::string> opened;
  std::string error;
  AppHandle app() {
    AppHandle a;
    a.open = [this](std::string_view t) -> Result<void> {
      opened.emplace_back(t);
      if (!error.empty()) return fail(error);
      return {};
    };
    return a;
  }
};

TEST(OpenUrl, HandsAllowedLinksOverUnchanged) {
  for (const char* url :
       {"https://velmar.example/docs?a=1&b=2", "http://127.0.0.1:3080", "HTTPS://Upper.example",
        "mailto:help@velmar.example", "tel:+86-10-1234"}) {
    Recorder r;
    EXPECT_TRUE(open_url(r.app(), url)) << url;
    EXPECT_EQ(r.opened, std::vector<std::string>{url});
  }
}

TEST(OpenUrl, RefusesEverythingElseBeforeTheOpener) {
  for (const char* url :
       {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe", "/etc/passwd",
        "javascript:alert(1)", "ms-settings:", "", "http:x", "ftp://example.example/x"}) {
    Recorder r;
    auto answer = open_url(r.app(), url);
    ASSERT_FALSE(answer) << url;
    EXPECT_TRUE(answer.error().starts_with("打开链接失败: ")) << answer.error();
    EXPECT_TRUE(r.opened.empty()) << url;
  }
}

TEST(OpenUrl, ReportsTheOpenersError) {
  Recorder r;
  r.error = "no browser";
  EXPECT_EQ(open_url(r.app(), "https://x.example").error(), "打开链接失败: no browser");
}

TEST(OpenToolConfigFolder, OpensTheParentFolderWithoutCreatingIt) {
  testing::TestEnv env;
  Recorder r;
  ASSERT_TRUE(open_tool_config_folder(r.app(), "opencode"));
  ASSERT_EQ(r.opened.size(), 1u);
  EXPECT_EQ(to_path(r.opened[0]), env.home() / ".config" / "opencode");
  EXPECT_FALSE(std::filesystem::exists(env.home() / ".config"));

  EXPECT_EQ(open_tool_config_folder(r.app(), "cursor").error(), "不支持的工具");
  r.error = "denied";
  EXPECT_EQ(open_tool_config_folder(r.app(), "claude").error(), "打开目录失败: denied");
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(open_tool_config_folder(r.app(), "claude").error(), "无法读取当前用户目录");
}

}  // namespace
}  // namespace parvo
