// Clearing overriding user variables through a fake reg.exe, resetting a
// damaged configuration file, starting a runtime's setup, and the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/diagnosis.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/repair.hpp"
#include "lifecycle/user_env_value.hpp"

namespace parvo {
namespace {

using testing::TestEnv;
namespace fs = std::filesystem;
// What is_private_file answers.
using Privacy = std::expected<bool, std::string>;

// reg.exe on a Chinese system writes in the console's code page (936).
const Json kRegNotFound = {
    {"exit", 1},
    {"stderr_hex", testing::hex(os::utf8_to_gbk("错误: 系统找不到指定的注册表项或值。\r\n"))}};

// reg.exe holding one value under HKCU\Environment (or none: `line` empty).
Json reg_holding(const std::string& name, const std::string& line) {
  Json query = line.empty()
                   ? kRegNotFound
                   : Json{{"stdout", "\r\nHKEY_CURRENT_USER\\Environment\r\n" + line + "\r\n\r\n"}};
  query["args"] = {"query", "HKCU\\Environment", "/v", name};
  Json del = line.empty() ? kRegNotFound : Json{{"stdout", "操作成功完成。\r\n"}};
  del["args"] = {"delete", "HKCU\\Environment", "/v", name, "/f"};
  return {{"cases", {query, del}}};
}

// UTF-8 as UTF-16LE bytes.
std::string utf16le(std::string_view utf8) {
  std::string out;
  auto unit = [&](unsigned u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// The file `reg export HKCU\Environment` writes holding one more value
// beside `name`: a quoted string for REG_SZ, hex(2) bytes over several
// lines for REG_EXPAND_SZ.
std::string reg_export(const std::string& name, const std::string& type, const std::string& value) {
  std::string data;
  if (type == "REG_SZ") {
    data = "\"";
    for (char c : value) data += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    data += "\"";
  } else {
    data = "hex(2):";
    const std::string bytes = utf16le(value) + std::string(2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) data += i % 16 == 0 ? ",\\\r\n  " : ",";
      data += testing::hex(bytes.substr(i, 1));
    }
  }
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Environment]\r\n"
      "\"TEMP\"=hex(2):25,00,00,00\r\n\"" +
      name + "\"=" + data + "\r\n\r\n";
  return "\xFF\xFE" + utf16le(text);
}

// A case of reg_holding's plan for `reg export`, writing that file.
Json export_case(const std::string& name, const std::string& type, const std::string& value) {
  return {{"args", {"export", "HKCU\\Environment"}},
          {"write_arg", 2},
          {"file_hex", testing::hex(reg_export(name, type, value))}};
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
      // The data's own blanks are part of the value.
      {"    OPENAI_API_KEY    REG_EXPAND_SZ    %USERPROFILE%\\a b  c  \r\n",
       "%USERPROFILE%\\a b  c  "},
      {"    OPENAI_API_KEY    REG_SZ      sk-lead-trail  \r\n", "  sk-lead-trail  "},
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

TEST(RepairEnv, BacksUpTheValueThenDeletesThroughReg) {
  TestEnv env;
  env.write(".parvo/repair-backup.txt", "[env] OLD=kept\n");
  env.install_fake(
      "reg", reg_holding("OPENAI_API_KEY", "    OPENAI_API_KEY    REG_SZ    sk-abcdef123456wxyz"));
  ASSERT_EQ(repair("env:OPENAI_API_KEY"), Result<bool>(true));
  EXPECT_EQ(testing::read_bytes(backup_file(env)),
            "[env] OLD=kept\n[env] OPENAI_API_KEY=sk-abcdef123456wxyz\n");
  const auto calls = env.calls("reg");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["args"], Json::array({"query", "HKCU\\Environment", "/v", "OPENAI_API_KEY"}));
  EXPECT_EQ(calls[1]["args"],
            Json::array({"delete", "HKCU\\Environment", "/v", "OPENAI_API_KEY", "/f"}));
}

TEST(RepairEnv, KeepsOtherValuesAsRegShowsThemUnexpanded) {
  TestEnv env;
  Json plan =
      reg_holding("OPENAI_BASE_URL", "    OPENAI_BASE_URL    REG_EXPAND_SZ    %RELAY%/v1?a=1&b=2");
  // A "?" may be a letter the code page lacks: the export tells.
  plan["cases"].push_back(export_case("OPENAI_BASE_URL", "REG_EXPAND_SZ", "%RELAY%/v1?a=1&b=2"));
  env.install_fake("reg", plan);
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
  EXPECT_EQ(testing::read_bytes(backup_file(env)), "[env] GOOGLE_API_KEY=AIzaSyExample0000\n");
  EXPECT_EQ(env.calls("reg").size(), 4u);  // the delete ran although nothing was read
}

// reg.exe on a Chinese system writes in the console's code page (936).
TEST(RepairEnv, ErrorOutputInTheConsoleCodePageIsDecoded) {
  TestEnv env;
  Json plan = reg_holding("OPENAI_API_BASE", "");
  plan["cases"][1].erase("stderr");
  plan["cases"][1]["stderr_hex"] =
      testing::hex(os::utf8_to_gbk("错误: 系统找不到指定的注册表项或值。"));
  env.install_fake("reg", plan);
  EXPECT_EQ(repair("env:OPENAI_API_BASE").error(),
            "清除失败: 错误: 系统找不到指定的注册表项或值。");
  EXPECT_FALSE(fs::exists(backup_file(env)));
}

// The backup holds what reg.exe showed, so a key cleared by mistake can be
// set again by hand: reg add with the value from the file gives the same
// text back. Only the user may read the file, also one that was there before.
TEST(RepairEnv, AClearedValueIsRestoredFromTheBackupByHand) {
  struct Case {
    const char* name;
    const char* type;
    std::string value;
    bool gbk;  // shown in the console's code page
  };
  const Case cases[] = {
      {"OPENAI_API_KEY", "REG_SZ", "sk-proj-AbC_dEf-1234567890abcdefghijklmnopqrstuvwxyz", false},
      {"ANTHROPIC_AUTH_TOKEN", "REG_SZ", "密钥 a=b&c^d!e%PATH%'f\"g", true},
      {"GEMINI_API_KEY", "REG_EXPAND_SZ", "%USERPROFILE%\\keys\\ü 中文 (2)", true},
      {"OPENAI_API_KEY", "REG_SZ", "  sk-lead-trail  ", false},
      // Its GBK bytes are valid UTF-8 as well, which read as other letters.
      {"OPENAI_API_KEY", "REG_SZ", "sk-目录-路", true},
      {"ANTHROPIC_API_KEY", "REG_SZ", "陆模木-sk", true},
  };
  for (const auto& c : cases) {
    TestEnv env;
    const auto old = env.write(".parvo/repair-backup.txt", "[env] OLD=kept\n");
    fs::permissions(old, fs::perms::all);
    ASSERT_EQ(os::is_private_file(old), Privacy(false)) << c.name;
    Json plan = reg_holding(c.name, "x");
    const std::string shown = std::string("\r\nHKEY_CURRENT_USER\\Environment\r\n    ") + c.name +
                              "    " + c.type + "    " + c.value + "\r\n\r\n";
    plan["cases"][0].erase("stdout");
    plan["cases"][0]["stdout_hex"] = testing::hex(c.gbk ? os::utf8_to_gbk(shown) : shown);
    plan["cases"].push_back({{"args", {"add"}}, {"exit", 0}});
    env.install_fake("reg", plan);
    ASSERT_EQ(repair(std::string("env:") + c.name), Result<bool>(true)) << c.name;
    if (testing::file_rights_are_kept()) {
      EXPECT_EQ(os::is_private_file(backup_file(env)), Privacy(true));
    }

    const std::string backup = testing::read_bytes(backup_file(env));
    const std::string prefix = std::string("[env] ") + c.name + "=";
    const auto at = backup.find(prefix);
    ASSERT_NE(at, std::string::npos) << backup;
    const auto start = at + prefix.size();
    const std::string restored = backup.substr(start, backup.find('\n', start) - start);
    os::ChildSpec add;
    add.program = "reg";
    add.args = {"add", "HKCU\\Environment", "/v", c.name, "/t", c.type, "/d", restored, "/f"};
    ASSERT_TRUE(os::run_captured(add, std::chrono::seconds(30)));
    const auto calls = env.calls("reg");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2]["args"][7], c.value) << c.name;
  }
}

// reg.exe on a Chinese system shows a letter that GBK lacks as "?"; the
// backup takes the value from reg export, so that it restores exactly.
TEST(RepairEnv, LettersOutsideTheCodePageAreBackedUpExactly) {
  struct Case {
    const char* name;
    const char* type;
    std::string value;
  };
  const Case cases[] = {
      {"OPENAI_API_KEY", "REG_SZ", "sk-한글-값 密钥 \xF0\x9F\x94\x91 \"q\" C:\\x\\"},
      {"GEMINI_API_KEY", "REG_EXPAND_SZ",
       "%USERPROFILE%\\키\\\xF0\x9F\x98\x80 中文 (2) with a value long enough to wrap"},
  };
  for (const auto& c : cases) {
    TestEnv env;
    Json plan = reg_holding(c.name, "x");
    const std::string shown = std::string("\r\nHKEY_CURRENT_USER\\Environment\r\n    ") + c.name +
                              "    " + c.type + "    " + c.value + "\r\n\r\n";
    plan["cases"][0].erase("stdout");
    plan["cases"][0]["stdout_hex"] = testing::hex(os::utf8_to_gbk(shown));  // "?" for the rest
    plan["cases"].push_back(export_case(c.name, c.type, c.value));
    plan["cases"].push_back({{"args", {"add"}}, {"exit", 0}});
    env.install_fake("reg", plan);
    ASSERT_EQ(repair(std::string("env:") + c.name), Result<bool>(true)) << c.name;
    const std::string backup = testing::read_bytes(backup_file(env));
    EXPECT_EQ(backup, std::string("[env] ") + c.name + "=" + c.value + "\n");
    const std::string restored =
        backup.substr(backup.find('=') + 1, backup.size() - 1 - backup.find('=') - 1);
    os::ChildSpec add;
    add.program = "reg";
    add.args = {"add", "HKCU\\Environment", "/v", c.name, "/t", c.type, "/d", restored, "/f"};
    ASSERT_TRUE(os::run_captured(add, std::chrono::seconds(30)));
    const auto calls = env.calls("reg");
    ASSERT_EQ(calls.size(), 4u);  // query, export, delete, add
    EXPECT_EQ(calls[1]["args"][0], "export");
    EXPECT_EQ(calls[3]["args"][7], c.value) << c.name;
    // The export, which holds every user variable, is gone again.
    EXPECT_FALSE(fs::exists(calls[1]["args"][2].get<std::string>())) << c.name;
  }
}

// The system's own reg.exe under the Chinese code page prints GBK, and the
// GBK bytes of "目录" and "路" form valid UTF-8 as well. Both values, and
// one of plain ASCII, are backed up exactly before they are cleared.
TEST(RepairEnvWindows, ValuesSurviveTheSystemsReg) {
#ifndef _WIN32
  GTEST_SKIP() << "needs the system's reg.exe";
#endif
  // A name no other test sets: the test prefix's registry is shared.
  const std::string name = "ANTHROPIC_DEFAULT_FABLE_MODEL_NAME";
  const auto reg = [&](std::vector<std::string> args) {
    os::ChildSpec spec;
    spec.program = "reg";
    spec.args = std::move(args);
    spec.flags = os::kNoWindow;
    return os::run_captured(spec, std::chrono::seconds(60));
  };
  for (const std::string value : {"sk-目录-路", "sk-plain-ASCII_0123456789"}) {
    SCOPED_TRACE(value);
    TestEnv env;
    const auto added =
        reg({"add", "HKCU\\Environment", "/v", name, "/t", "REG_SZ", "/d", value, "/f"});
    ASSERT_TRUE(added && added->exit_code == 0);
    const auto repaired = repair("env:" + name);
    EXPECT_EQ(repaired, Result<bool>(true)) << (repaired ? "" : repaired.error());
    EXPECT_EQ(testing::read_bytes(backup_file(env)), "[env] " + name + "=" + value + "\n");
    const auto left = reg({"query", "HKCU\\Environment", "/v", name});
    ASSERT_TRUE(left);
    EXPECT_NE(left->exit_code, 0) << "still set";
    (void)reg({"delete", "HKCU\\Environment", "/v", name, "/f"});
  }
}

TEST(RepairEnv, AValueThatCannotBeReadExactlyIsNotCleared) {
  TestEnv env;
  Json plan = reg_holding("OPENAI_API_KEY", "x");
  plan["cases"][0].erase("stdout");
  plan["cases"][0]["stdout_hex"] = testing::hex(os::utf8_to_gbk(
      "\r\nHKEY_CURRENT_USER\\Environment\r\n    OPENAI_API_KEY    REG_SZ    sk-한글-값\r\n"));
  plan["cases"].push_back({{"args", {"export", "HKCU\\Environment"}}, {"exit", 1}});
  env.install_fake("reg", plan);
  EXPECT_EQ(repair("env:OPENAI_API_KEY").error(),
            "清除失败: 无法原样读出 OPENAI_API_KEY 的值，为免丢失未清除");
  const auto calls = env.calls("reg");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1]["args"][0], "export");  // and no delete
  EXPECT_FALSE(fs::exists(backup_file(env)));
}

// A value is cleared only once its backup reads back exactly: without a
// profile folder, or with a backup that cannot be written, it stays.
TEST(RepairEnv, KeepsTheValueWhenTheProfileFolderIsUnknown) {
  TestEnv env;
  env.install_fake("reg", reg_holding("ANTHROPIC_API_KEY",
                                      "    ANTHROPIC_API_KEY    REG_SZ    sk-ant-0000000000"));
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  const auto answer = repair("env:ANTHROPIC_API_KEY");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "清除失败: 备份未能原样保存（无法读取当前用户目录），为免丢失未清除");
  EXPECT_EQ(env.calls("reg").size(), 1u);  // no delete
  EXPECT_FALSE(fs::exists(env.home() / ".parvo"));
}

TEST(RepairEnv, KeepsTheValueWhenTheBackupCannotBeWritten) {
  TestEnv env;
  env.write(".parvo", "a file where the folder should be");
  env.install_fake("reg", reg_holding("ANTHROPIC_API_KEY",
                                      "    ANTHROPIC_API_KEY    REG_SZ    sk-ant-0000000000"));
  const auto answer = repair("env:ANTHROPIC_API_KEY");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("清除失败: 备份未能原样保存（")) << answer.error();
  EXPECT_EQ(env.calls("reg").size(), 1u);  // no delete
}

// A backup that ends without a line break (edited by hand) would join the
// new line to its last one; the value still gets a line of its own.
TEST(RepairEnv, ABackupWithoutAFinalLineBreakStillReadsBack) {
  TestEnv env;
  const auto backup = env.write(".parvo/repair-backup.txt", "[env] OLD=kept");
  env.install_fake("reg", reg_holding("ANTHROPIC_API_KEY",
                                      "    ANTHROPIC_API_KEY    REG_SZ    sk-ant-0000000000"));
  EXPECT_EQ(repair("env:ANTHROPIC_API_KEY"), Result<bool>(true));
  EXPECT_EQ(testing::read_bytes(backup),
            "[env] OLD=kept\n[env] ANTHROPIC_API_KEY=sk-ant-0000000000\n");
  EXPECT_EQ(env.calls("reg").size(), 2u);
}

TEST(RepairEnv, ReportsARegThatCannotStart) {
  TestEnv env;
  env.install_unstartable("reg");
  os::ChildSpec reg;
  reg.program = "reg";
  EXPECT_EQ(repair("env:OPENAI_API_KEY").error(), "清除失败: " + os::spawn_detached(reg).error());
}

TEST(Repair, RefusesUnknownIdsWithoutRunningAnything) {
  TestEnv env;
  env.install_fake("reg");
  env.install_fake("cmd", testing::script_cmd());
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

TEST(RepairConfig, AFileItsToolReadsIsKept) {
  // Written by hand in the forms each tool's own reader takes.
  const struct {
    const char* tool;
    const char* file;
    std::string text;
  } cases[] = {
      {"gemini", ".gemini/settings.json", "{\n  // mine\n  \"model\": {\"name\": \"x\"}\n}"},
      {"opencode", ".config/opencode/opencode.json", "{\n  // mine\n  \"model\": \"pv/x\",\n}"},
      {"opencode", ".config/opencode/opencode.json", "\xEF\xBB\xBF{\"model\": \"pv/x\"}"},
      {"qwencode", ".qwen/settings.json", "\xEF\xBB\xBF{\"model\": {\"name\": \"x\"}}"},
      {"openclaw", ".openclaw/openclaw.json",
       "// mine\n{\n  agents: {defaults: {model: {primary: 'pv/x',},},},\n}"},
      {"openclaw", ".openclaw/openclaw.json", "{\"agents\": {\"defaults\": {}}, /* c */}"},
      {"openclaw", ".openclaw/openclaw.json", "{\r  // mine\r  agents: {},\r}"},
      // A lone surrogate escape, which the tools' readers take.
      {"claude", ".claude/settings.json", "{\"model\": \"x\", \"note\": \"\\ud83d\"}"},
      {"gemini", ".gemini/settings.json", "{\n  // mine\n  \"note\": \"\\udc00\"\n}"},
      {"opencode", ".config/opencode/opencode.json",
       "{\"model\": \"pv/x\", \"n\": [\"\\ud83d\"],}"},
      {"aider", ".aider.conf.yml", "model: openai/x\r# mine\ropenai-api-key: sk-1\r"},
      {"hermes", ".hermes/config.yaml", "toolsets: [a]\rmodel:\r  default: x  # mine\r"},
      // NEL, LS and PS end lines for their YAML reader.
      {"aider", ".aider.conf.yml", "model: openai/x\xC2\x85# mine\xC2\x85openai-api-key: sk-1\n"},
      {"hermes", ".hermes/config.yaml",
       "toolsets: [a]\xE2\x80\xA8model:\xE2\x80\xA9  default: x\n"},
  };
  for (const auto& c : cases) {
    TestEnv env;
    env.write(c.file, c.text);
    const auto issue = config_issue(c.tool, env.home() / c.file, c.text);
    EXPECT_FALSE(issue) << c.text << ": " << issue->detail;
    EXPECT_EQ(repair(std::string("config:") + c.tool), Result<bool>(true)) << c.text;
    EXPECT_EQ(testing::read_bytes(env.home() / c.file), c.text);
    EXPECT_FALSE(fs::exists(env.home() / (std::string(c.file) + ".parvo-bak"))) << c.text;
  }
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
  env.install_fake("cmd", testing::script_cmd());
  EXPECT_EQ(repair("runtime:winget").error(), "未知运行环境");
  EXPECT_EQ(repair("runtime:Node").error(), "未知运行环境");
  EXPECT_TRUE(env.calls("cmd").empty());
  EXPECT_TRUE(fs::is_empty(env.temp()));
}

// Through the real runner with the fake cmd found on PATH: the console never opens.
TEST(RepairRuntime, WritesTheNodeSetupScriptAndStartsIt) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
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
  testing::expect_script_start(calls[0], script);
}

}  // namespace
}  // namespace parvo
