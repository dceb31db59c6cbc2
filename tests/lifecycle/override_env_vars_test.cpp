// The override tables and the user variables read from reg.exe.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>

#include "core/os/os.hpp"
#include "core/utf8_text.hpp"
#include "lifecycle/override_env_vars.hpp"
#include "support/test_env.hpp"

namespace parvo {
namespace {

TEST(ToolEnvVarNames, ByToolId) {
  EXPECT_EQ(tool_env_var_names("claude").size(), 18u);
  EXPECT_EQ(tool_env_var_names("claudedesktop"), tool_env_var_names("claude"));
  EXPECT_EQ(tool_env_var_names("claude").front(), "ANTHROPIC_API_KEY");
  const std::vector<std::string> openai = {"OPENAI_API_KEY", "OPENAI_BASE_URL", "OPENAI_API_BASE"};
  for (const char* id : {"codex", "codexdesktop", "aider", "hermes", "nanobot", "opencode",
                         "openclaw", "qwencode", "zeroclaw", "picoclaw"}) {
    EXPECT_EQ(tool_env_var_names(id), openai) << id;
  }
  EXPECT_EQ(tool_env_var_names("workbuddy"),
            (std::vector<std::string>{"CODEBUDDY_API_KEY", "CODEBUDDY_BASE_URL"}));
  EXPECT_EQ(
      tool_env_var_names("gemini"),
      (std::vector<std::string>{"GEMINI_API_KEY", "GOOGLE_API_KEY", "GOOGLE_GEMINI_BASE_URL"}));
  for (const char* id : {"cursor", "deepseekharness", "clawx", "Claude", ""}) {
    EXPECT_TRUE(tool_env_var_names(id).empty()) << id;
  }
}

TEST(OverrideEnvVars, AreTheTablesNamesOnceEach) {
  std::set<std::string_view> distinct(OVERRIDE_ENV_VARS.begin(), OVERRIDE_ENV_VARS.end());
  EXPECT_EQ(distinct.size(), 26u);
  std::vector<std::string> joined;
  for (const char* id : {"claude", "codex", "codebuddy", "gemini"}) {
    for (auto& n : tool_env_var_names(id)) joined.push_back(n);
  }
  EXPECT_EQ(joined, std::vector<std::string>(OVERRIDE_ENV_VARS.begin(), OVERRIDE_ENV_VARS.end()));
}

TEST(UserEnvNames, ReadsValueNamesFromRegOutput) {
  testing::TestEnv env;
  env.install_fake("reg", {{"args", {"query", "HKCU\\Environment"}},
                           {"stdout",
                            "\r\nHKEY_CURRENT_USER\\Environment\r\n"
                            "    OPENAI_API_KEY    REG_SZ    sk-1\r\n"
                            "    openai_api_key    REG_SZ    sk-2\r\n"
                            "    My Var    REG_EXPAND_SZ    %USERPROFILE%\\x\r\n"
                            "    Path    REG_EXPAND_SZ    C:\\a;C:\\b\r\n"
                            "not a value line\r\n"},
                           {"exit", 1}});
  const auto names = user_env_names();
  EXPECT_EQ(names, (std::set<std::string>{"OPENAI_API_KEY", "openai_api_key", "My", "Path"}));
  auto calls = env.calls("reg");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"], Json::array({"query", "HKCU\\Environment"}));
}

TEST(UserEnvNames, InvalidBytesAreReplacedNotDropped) {
  EXPECT_EQ(parse_reg_value_names(utf8_lossy("    N\xff\xfe    REG_SZ    v\r\n")),
            std::set<std::string>{"N\xEF\xBF\xBD\xEF\xBF\xBD"});
  EXPECT_EQ(utf8_lossy("ok \xE4\xB8\xAD \xE4\xB8"), "ok \xE4\xB8\xAD \xEF\xBF\xBD");
}

TEST(UserEnvNames, EmptyWithoutReg) {
  testing::TestEnv env;
  env.install_unstartable("reg");
  EXPECT_TRUE(user_env_names().empty());
}

// Wine's own reg.exe, found in the system folder when the test PATH has none.
TEST(UserEnvNames, ReadsTheRealRegistry) {
#ifndef _WIN32
  GTEST_SKIP() << "reg.exe and HKCU\\Environment exist only on Windows";
#else
  testing::TestEnv env;
  const std::string name = "PARVO_USER_ENV_" + std::to_string(std::random_device{}());
  auto reg = [](std::vector<std::string> args) {
    os::ChildSpec spec;
    spec.program = "reg";
    spec.args = std::move(args);
    spec.flags = os::kNoWindow;
    return os::run_captured(spec, std::chrono::seconds(60));
  };
  auto added = reg({"add", "HKCU\\Environment", "/v", name, "/t", "REG_SZ", "/d", "v", "/f"});
  ASSERT_TRUE(added && added->exit_code == 0);
  EXPECT_TRUE(user_env_names().contains(name));
  auto deleted = reg({"delete", "HKCU\\Environment", "/v", name, "/f"});
  ASSERT_TRUE(deleted && deleted->exit_code == 0);
  EXPECT_FALSE(user_env_names().contains(name));
#endif
}

}  // namespace
}  // namespace parvo
