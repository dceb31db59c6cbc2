// Clearing overriding user variables through a fake reg.exe, resetting a
// damaged configuration file, starting a runtime's setup, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/command_bodies.hpp"
#include "core/os/os.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/repair.hpp"
#include "lifecycle/repair_backup.hpp"
#include "lifecycle/user_env_value.hpp"

namespace parvo {
namespace {

using testing::TestEnv;
namespace fs = std::filesystem;

const Json kRegNotFound = {{"exit", 1}, {"stderr", "错误: 系统找不到指定的注册表项或值。\r\n"}};

// reg.exe holding one value under HKCU\Environment (or none: `line` empty).
Json reg_holding(const std::string& name, const std::string& line) {
  Json query = line.empty()
                   ? kRegNotFound
                   : Json{{"stdout", "\r\nHKEY_CURRENT_USER\\Environment\r\n" + line + "\r\n\r\n"}};
  query["args"] = {"query", "HKCU\\Environment", "/v", name};
  Json del = line.empty() ? kRegNotFound : Json{{"stdout", "操作成功完成。\r\n"}};
  del["args"] = {"delete", "HKCU\\Environment", "/v", name, "/f"};
  return {{"cases", {query, del}}, {"exit", 1}};
}

fs::path backup_file(const TestEnv& env) {
  return env.home() / ".parvo" / "repair-backup.txt";
}

TEST(ParseRegValue, TakesTheDataAfterTheTypeWord) {
  struct Case {
    const char* output;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"\r\nHKEY_CURRENT_USER\\Environment\r\n    OPENAI_API_KEY    REG_SZ    sk-1\r\n", "sk-1"},
      {"    OPENAI_API_KEY    REG_EXPAND_SZ    %USERPROFILE%\\a b  c  \r\n",
       "%USERPROFILE%\\a b  c"},
      // A line without data is passed over for a later one.
      {"    OPENAI_API_KEY    REG_SZ\r\n    OPENAI_API_KEY    REG_SZ    later\r\n", "later"},
      {"    OPENAI_API_KEY    REG_SZ    \r\n", std::nullopt},
      {"    OPENAI_BASE_URL    REG_SZ    x\r\n", std::nullopt},
      {"OPENAI_API_KEY without a type\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_reg_value(c.output, "OPENAI_API_KEY"), c.want) << c.output;
  }
}

TEST(BackupValue, MasksKeysAndTokensOnly) {
  const std::pair<const char*, const char*> cases[][2] = {
      {{"OPENAI_API_KEY", "sk-1234567890abcd"}, {"sk-123…abcd", ""}},
      {{"ANTHROPIC_AUTH_TOKEN", "0123456789a"}, {"012345…789a", ""}},
      {{"GEMINI_API_KEY", "0123456789"}, {"••••••••", ""}},
      {{"GOOGLE_API_KEY", ""}, {"••••••••", ""}},
      {{"CODEBUDDY_API_KEY", "密钥一二三四五六七八九十"}, {"密钥一二三四…七八九十", ""}},
      {{"OPENAI_BASE_URL", "https://relay.example/v1"}, {"https://relay.example/v1", ""}},
      {{"ANTHROPIC_MODEL", "m"}, {"m", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backup_value(c[0].first, c[0].second), c[1].first) << c[0].first;
  }
}

TEST(RepairEnv, BacksUpTheValueThenDeletesThroughReg) {
  TestEnv env;
  env.write(".parvo/repair-backup.txt", "[env] OLD=kept\n");
  env.install_fake(
      "reg", reg_holding("OPENAI_API_KEY", "    OPENAI_API_KEY    REG_SZ    sk-abcdef123456wxyz"));
  ASSERT_EQ(repair("env:OPENAI_API_KEY"), Result<bool>(true));
  EXPECT_EQ(testing::read_bytes(backup_file(env)),
            "[env] OLD=kept\n[env] OPENAI_API_KEY=sk-abc…wxyz\n");
  const auto calls = env.calls("reg");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["args"], Json::array({"query", "HKCU\\Environment", "/v", "OPENAI_API_KEY"}));
  EXPECT_EQ(calls[1]["args"],
            Json::array({"delete", "HKCU\\Environment", "/v", "OPENAI_API_KEY", "/f"}));
}

TEST(RepairEnv, KeepsOtherValuesAsRegShowsThemUnexpanded) {
  TestEnv env;
  env.install_fake(
      "reg",
      reg_holding("OPENAI_BASE_URL", "    OPENAI_BASE_URL    REG_EXPAND_SZ    %RELAY%/v1?a=1&b=2"));
  ASSERT_EQ(repair("env:OPENAI_BASE_URL"), Result<bool>(true));
  EXPECT_EQ(testing::read_bytes(backup_file(env)), "[env] OPENAI_BASE_URL=%RELAY%/v1?a=1&b=2\n");
}

TEST(RepairEnv, SecondRepairOfTheSameNameFailsAtTheDelete) {
  TestEnv env;
  env.install_fake(
      "reg", reg_holding("GOOGLE_API_KEY", "    GOOGLE_API_KEY    REG_SZ    AIzaSyExample0000"));
  ASSERT_EQ(repair("env:GOOGLE_API_KEY"), Result<bool>(true));
  env.install_fake("reg", reg_holding("GOOGLE_API_KEY", ""));  // now gone
  EXPECT_EQ(repair("env:GOOGLE_API_KEY").error(), "清除失败: 错误: 系统找不到指定的注册表项或值。");
  EXPECT_EQ(testing::read_bytes(backup_file(env)), "[env] GOOGLE_API_KEY=AIzaSy…0000\n");
  EXPECT_EQ(env.calls("reg").size(), 4u);  // the delete ran although nothing was read
}

TEST(RepairEnv, ErrorOutputInAnotherCodePageShowsReplacementCharacters) {
  TestEnv env;
  Json plan = reg_holding("OPENAI_API_BASE", "");
  plan["cases"][1].erase("stderr");
  plan["cases"][1]["stderr_hex"] = "b4edcef33a20";  // "错误: " in GBK
  env.install_fake("reg", plan);
  EXPECT_EQ(repair("env:OPENAI_API_BASE").error(),
            "清除失败: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD:");
  EXPECT_FALSE(fs::exists(backup_file(env)));
}

TEST(RepairEnv, ClearsWithoutABackupWhenTheProfileFolderIsUnknown) {
  TestEnv env;
  env.install_fake("reg", reg_holding("ANTHROPIC_API_KEY",
                                      "    ANTHROPIC_API_KEY    REG_SZ    sk-ant-0000000000"));
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(repair("env:ANTHROPIC_API_KEY"), Result<bool>(true));
  EXPECT_EQ(env.calls("reg").size(), 2u);
  EXPECT_FALSE(fs::exists(env.home() / ".parvo"));
}

TEST(RepairEnv, ClearsWhenTheBackupCannotBeWritten) {
  TestEnv env;
  env.write(".parvo", "a file where the folder should be");
  env.install_fake("reg", reg_holding("ANTHROPIC_API_KEY",
                                      "    ANTHROPIC_API_KEY    REG_SZ    sk-ant-0000000000"));
  EXPECT_EQ(repair("env:ANTHROPIC_API_KEY"), Result<bool>(true));
  EXPECT_EQ(env.calls("reg").size(), 2u);
}

TEST(RepairEnv, ReportsARegThatCannotStart) {
  TestEnv env;
  env.install_unstartable("reg");
  EXPECT_EQ(repair("env:OPENAI_API_KEY").error(), "清除失败: 无法启动 reg.exe");
}

TEST(Repair, RefusesUnknownIdsWithoutRunningAnything) {
  TestEnv env;
  env.install_fake("reg");
  env.install_fake("cmd");
  for (const char* id : {"env:PATH", "env:openai_api_key", "env: OPENAI_API_KEY",
                         "env:OPENAI_API_KEY ", "env:OPENAI_API_KEY /f", "env:", "", "env", "con",
                         "config", "configcodex", "runtime", "Env:OPENAI_API_KEY", "fix:codex"}) {
    EXPECT_EQ(repair(id).error(), "未知的修复项") << '"' << id << '"';
  }
  EXPECT_TRUE(env.calls("reg").empty());
  EXPECT_TRUE(env.calls("cmd").empty());
}

TEST(RepairConfig, CopiesADamagedFileBesideItThenDeletesIt) {
  TestEnv env;
  const auto path = env.write(".codex/config.toml", "[model\nbroken = ");
  env.write(".codex/config.toml.parvo-bak", "an older copy");
  ASSERT_EQ(repair("config:codex"), Result<bool>(true));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(testing::read_bytes(env.home() / ".codex" / "config.toml.parvo-bak"),
            "[model\nbroken = ");
}

TEST(RepairConfig, AMissingFileNeedsNothing) {
  TestEnv env;
  EXPECT_EQ(repair("config:codex"), Result<bool>(true));
  EXPECT_EQ(repair("config:gemini"), Result<bool>(true));
  EXPECT_FALSE(fs::exists(env.home() / ".codex"));
  EXPECT_FALSE(fs::exists(env.home() / ".gemini"));
}

TEST(RepairConfig, AFailedBackupKeepsTheFile) {
  TestEnv env;
  const auto path = env.write(".gemini/settings.json", "{");
  fs::create_directories(env.home() / ".gemini" / "settings.json.parvo-bak" / "in the way");
  const auto failed = repair("config:gemini");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("备份失败: ")) << failed.error();
  EXPECT_EQ(testing::read_bytes(path), "{");
  EXPECT_TRUE(fs::is_directory(env.home() / ".gemini" / "settings.json.parvo-bak" / "in the way"));
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
            2);  // no half-made copy left beside them
}

TEST(RepairConfig, ToolsWithoutAFileAnswerTheConfigPathError) {
  TestEnv env;
  EXPECT_EQ(repair("config:cursor").error(), "不支持的工具");
  EXPECT_EQ(repair("config:nope").error(), "不支持的工具");
  EXPECT_EQ(repair("config:").error(), "不支持的工具");
}

TEST(RepairRuntime, HandsTheIdToTheRuntimeSetup) {
  std::vector<std::string> started;
  const RuntimeStarter record = [&](std::string_view id) -> Result<bool> {
    started.emplace_back(id);
    if (id == "go") return fail("启动失败: x");
    return true;
  };
  EXPECT_EQ(repair_with("runtime:node", record), Result<bool>(true));
  EXPECT_EQ(repair_with("runtime:go", record).error(), "启动失败: x");
  EXPECT_EQ(repair_with("runtime:", record), Result<bool>(true));
  EXPECT_EQ(started, (std::vector<std::string>{"node", "go", ""}));
}

TEST(RepairRuntime, UnknownRuntimesStartNothing) {
  TestEnv env;
  env.install_fake("cmd");
  EXPECT_EQ(repair("runtime:winget").error(), "未知运行环境");
  EXPECT_EQ(repair("runtime:Node").error(), "未知运行环境");
  EXPECT_TRUE(env.calls("cmd").empty());
  EXPECT_TRUE(fs::is_empty(env.temp()));
}

// Through the real runner with the fake cmd found on PATH: the console never opens.
TEST(RepairRuntime, WritesTheNodeSetupScriptAndStartsIt) {
  TestEnv env;
  env.install_fake("cmd");
  ASSERT_EQ(repair("runtime:node"), Result<bool>(true));
  const fs::path script = env.temp() / "parvo_env_node.bat";
  const std::string bytes = testing::read_bytes(script);
  for (const char* line :
       {"title Parvo - 运行环境 Node.js\r\n", "echo   正在检测并安装/升级运行环境：Node.js\r\n",
        "winget install -e --id OpenJS.NodeJS.LTS", "echo   Node.js 处理完成。\r\n"}) {
    EXPECT_NE(bytes.find(os::utf8_to_gbk(line)), std::string::npos) << line;
  }
  const auto calls = testing::wait_for_calls(env, "cmd");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"], Json::array({"/C", to_utf8(script)}));
}

}  // namespace
}  // namespace parvo
