/*
 * Tests the writer for the claude tool, which writes settings.json and .claude.json, and the
 * writer for the codex tools, which write auth.json and config.toml. The first file of each pair
 * is read and checked before the second, so a broken first file leaves the second untouched. The
 * tests also check which existing keys, comments and bytes survive, and that a failure in
 * config.toml leaves auth.json unchanged.
 */
#include <gtest/gtest.h>

#include "config/toml/toml_document.hpp"
#include "config/writer_fixture.hpp"
#include "core/utf8_path.hpp"

namespace parvo::testing {
namespace {

using ClaudeCodeWriter = WriterTest;
using CodexWriter = WriterTest;

TEST_F(ClaudeCodeWriter, FreshProfile) {
  // The chosen model fills ANTHROPIC_MODEL, the opus and sonnet defaults and "model", while the
  // haiku default stays a fixed name; this base has no "/v1", unlike the codex one.
  ASSERT_TRUE(apply("claude", "sk-test", "claude-sonnet-5"));
  EXPECT_EQ(file(".claude/settings.json"),
            "{\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-test\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://velmar.example\",\n"
            "    \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"claude-haiku-4-5-20251001\",\n"
            "    \"ANTHROPIC_DEFAULT_OPUS_MODEL\": \"claude-sonnet-5\",\n"
            "    \"ANTHROPIC_DEFAULT_SONNET_MODEL\": \"claude-sonnet-5\",\n"
            "    \"ANTHROPIC_MODEL\": \"claude-sonnet-5\"\n"
            "  },\n"
            "  \"model\": \"claude-sonnet-5\"\n"
            "}");
  EXPECT_EQ(file(".claude.json"), "{\n  \"hasCompletedOnboarding\": true\n}");
}

TEST_F(ClaudeCodeWriter, OfficialRouteAndExistingKeys) {
  env.write(".claude/settings.json",
            R"({"permissions":{"allow":["Bash"]},"env":{"ZED":"1","ANTHROPIC_MODEL":"old"},)"
            R"("parvo":{"roles":[]},"model":"old"})");
  env.write(".claude.json", R"({"projects":{"a":{}},"hasCompletedOnboarding":false})");
  // The official route swaps only the base URL; keys the writer does not own, in env and at the
  // top level, stay.
  ASSERT_TRUE(apply("claude", "k", "claude-haiku-4-6", "official"));
  const Json settings = Json::parse(file(".claude/settings.json"));
  EXPECT_EQ(settings["env"]["ANTHROPIC_BASE_URL"], "https://api.anthropic.com");
  EXPECT_EQ(settings["env"]["ANTHROPIC_DEFAULT_HAIKU_MODEL"], "claude-haiku-4-5-20251001");
  EXPECT_EQ(settings["env"]["ZED"], "1");
  EXPECT_EQ(settings["permissions"], Json::parse(R"({"allow":["Bash"]})"));
  EXPECT_EQ(settings["parvo"], Json::parse(R"({"roles":[]})"));
  // Claude Code's own file is edited in place: one value changes.
  EXPECT_EQ(file(".claude.json"), R"({"projects":{"a":{}},"hasCompletedOnboarding":true})");
}

TEST_F(ClaudeCodeWriter, SettingsWithAByteOrderMarkAreAppliedAndKeepIt) {
  // Saved by a Windows editor; Claude Code reads it.
  env.write(".claude/settings.json", "\xEF\xBB\xBF{\"theme\": \"dark\"}");
  ASSERT_TRUE(apply("claude", "sk-test", "claude-sonnet-5"));
  const std::string text = file(".claude/settings.json");
  // The byte order mark stays at the front while the rest is rewritten in the indented form.
  ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF{\n")) << text;
  const Json settings = Json::parse(text.substr(3));
  EXPECT_EQ(settings["theme"], "dark");
  EXPECT_EQ(settings["env"]["ANTHROPIC_AUTH_TOKEN"], "sk-test");
  // Comments, which Claude Code refuses, are refused with the line.
  env.write(".claude/settings.json", "{\n  // mine\n  \"theme\": \"dark\"\n}");
  auto r = apply("claude");
  ASSERT_FALSE(r);
  // The reported position points at the "//" that follows the two-space indent on the text's
  // second line.
  EXPECT_EQ(r.error(), "解析 JSON 失败 (" + to_utf8(env.home() / ".claude" / "settings.json") +
                           "): 第 2 行第 3 列: 含有注释，该工具读取时不接受注释");
}

TEST_F(ClaudeCodeWriter, ALargeProfileThatHoldsTheFlagIsNotRewritten) {
  // Claude Code grows this file with use; tens of megabytes are common.
  std::string big = "{\n  \"projects\": {";
  // 28u << 20 is 28 MiB, reserved up front for the 270000 project entries; the flag sits at the
  // very end, so the whole file has to be read to find it.
  big.reserve(28u << 20);
  for (int i = 0; i < 270000; ++i) {
    if (i > 0) big += ',';
    big += "\n    \"/home/u/p" + std::to_string(i) +
           "\": {\"allowedTools\": [], \"history\": [{\"display\": \"fix the build\"}], "
           "\"lastCost\": 0.125}";
  }
  big += "\n  },\n  \"hasCompletedOnboarding\": true\n}\n";
  ASSERT_GT(big.size(), 27u << 20);
  const auto path = env.write(".claude.json", big);
  // A second name for the same file: a file written anew (a new file moved
  // into place) would no longer be the one that name holds.
  const auto alias = env.root() / "alias.json";
  std::filesystem::create_hard_link(path, alias);
  const auto time_before = std::filesystem::last_write_time(path);
  ASSERT_TRUE(apply("claude"));
  EXPECT_TRUE(std::filesystem::equivalent(path, alias));
  // Together with equivalent, the unchanged write time and bytes show the file was neither
  // replaced nor rewritten, since the flag is already true.
  EXPECT_EQ(std::filesystem::last_write_time(path), time_before);
  EXPECT_EQ(file(".claude.json"), big);
}

TEST_F(ClaudeCodeWriter, BrokenSettingsStopsBeforeOnboardingFile) {
  env.write(".claude/settings.json", "{oops");
  auto r = apply("claude");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("解析 JSON 失败 (" +
                                    to_utf8(env.home() / ".claude" / "settings.json") + "): "));
  EXPECT_EQ(file(".claude/settings.json"), "{oops");
  // The onboarding file is never created when settings.json fails to parse.
  EXPECT_FALSE(exists(".claude.json"));
}

TEST_F(ClaudeCodeWriter, BrokenOnboardingFileIsIgnored) {
  env.write(".claude.json", "[broken");
  ASSERT_TRUE(apply("claude"));
  // A broken onboarding file is neither fixed nor reported as an error; only settings.json is
  // written.
  EXPECT_EQ(file(".claude.json"), "[broken");
  EXPECT_TRUE(exists(".claude/settings.json"));
}

TEST_F(CodexWriter, FreshProfile) {
  ASSERT_TRUE(apply("codex", "sk-test", "gpt-5.5"));
  EXPECT_EQ(file(".codex/auth.json"), "{\n  \"OPENAI_API_KEY\": \"sk-test\"\n}");
  // A new config.toml holds the provider in one inline table; compare the table form that is kept
  // for an existing file below.
  EXPECT_EQ(file(".codex/config.toml"),
            "model = \"gpt-5.5\"\n"
            "model_provider = \"pv\"\n"
            "model_providers = { pv = { name = \"PV\", base_url = \"https://velmar.example/v1\", "
            "wire_api = \"responses\", requires_openai_auth = true, supports_websockets = false } "
            "}\n");
}

TEST_F(CodexWriter, DesktopAndOfficialRouteShareTheFiles) {
  env.write(".codex/auth.json", R"({"tokens":{"id":"x"}})");
  ASSERT_TRUE(apply("codexdesktop", "k2", "gpt-5.4", "official"));
  // codexdesktop writes the same .codex files as codex; keys come out sorted, so upper-case
  // OPENAI_API_KEY (0x4F) sorts before lower-case "tokens".
  EXPECT_EQ(file(".codex/auth.json"),
            "{\n  \"OPENAI_API_KEY\": \"k2\",\n  \"tokens\": {\n    \"id\": \"x\"\n  }\n}");
  auto doc = toml::Document::parse(file(".codex/config.toml"));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->get({"model_providers", "pv", "base_url"}), Json("https://api.openai.com/v1"));
}

// Codex uses the login that auth_mode names; the key must be the one named,
// and a file without auth_mode keeps having none (Codex then takes the key).
TEST_F(CodexWriter, KeyTakesOverTheLoginModeAndKeepsTheLogin) {
  // A chatgpt auth_mode turns into "apikey" and a null key is filled, an existing apikey mode
  // stays, and a file with no auth_mode gains none; "tokens" is kept in each case.
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {R"({"auth_mode":"chatgpt","OPENAI_API_KEY":null,"tokens":{"id":"x"}})",
       "{\n  \"OPENAI_API_KEY\": \"k\",\n  \"auth_mode\": \"apikey\",\n"
       "  \"tokens\": {\n    \"id\": \"x\"\n  }\n}"},
      {R"({"auth_mode":"apikey","OPENAI_API_KEY":"old"})",
       "{\n  \"OPENAI_API_KEY\": \"k\",\n  \"auth_mode\": \"apikey\"\n}"},
      {R"({"tokens":{"id":"x"}})",
       "{\n  \"OPENAI_API_KEY\": \"k\",\n  \"tokens\": {\n    \"id\": \"x\"\n  }\n}"},
  };
  for (const auto& c : cases) {
    env.write(".codex/auth.json", c.before);
    ASSERT_TRUE(apply("codex", "k"));
    EXPECT_EQ(file(".codex/auth.json"), c.after) << c.before;
  }
}

TEST_F(CodexWriter, ExistingFileKeepsCommentsAndOtherTables) {
  const std::string before =
      "# my codex settings\n"
      "model = \"old\"  # chosen by hand\n"
      "openai_base_url = \"https://old.example\"\n"
      "approval_policy = \"never\"\n"
      "\n"
      "[model_providers.other]\n"
      "name = \"Other\"\n"
      "\n"
      "[model_providers.pv]\n"
      "name = \"old\"\n"
      "extra = 1\n";
  env.write(".codex/config.toml", before);
  ASSERT_TRUE(apply("codex", "k", "gpt-5.5"));
  const std::string after = file(".codex/config.toml");
  // The file is edited in place: comments stay, openai_base_url is removed, model_provider is
  // added after the last top-level key before the tables, and the existing pv table has its name
  // overwritten, keeps extra and gains the other keys at its end.
  EXPECT_EQ(after,
            "# my codex settings\n"
            "model = \"gpt-5.5\"  # chosen by hand\n"
            "approval_policy = \"never\"\n"
            "model_provider = \"pv\"\n"
            "\n"
            "[model_providers.other]\n"
            "name = \"Other\"\n"
            "\n"
            "[model_providers.pv]\n"
            "name = \"PV\"\n"
            "extra = 1\n"
            "base_url = \"https://velmar.example/v1\"\n"
            "wire_api = \"responses\"\n"
            "requires_openai_auth = true\n"
            "supports_websockets = false\n");
}

// A ChatGPT sign-in in auth.json is switched off only together with a
// config.toml that points Codex at the key.
TEST_F(CodexWriter, SecondFileFailingLeavesTheFirstAsItWas) {
  // Each column points at the first byte the reader refused: for "model = [unclosed" it is 10, the
  // "u" after the bracket; in the two table cases it is the value's first byte, 19 and 6.
  const struct {
    std::string toml;  // empty: config.toml is a folder
    std::string error_prefix;
    std::string detail;  // after the file's name, where the reader refused it
  } cases[] = {
      {"model = [unclosed\n", "解析 TOML 失败 (",
       "第 1 行第 10 列: 无效的值（字符串需用引号括起）"},
      {"model_providers = \"oops\"\n", "无法写入 TOML 键 model_providers.pv.name (",
       "第 1 行第 19 列: model_providers 的值不是表，无法在其中写入"},
      {"[model_providers]\npv = 3\n", "无法写入 TOML 键 model_providers.pv.name (",
       "第 2 行第 6 列: model_providers.pv 的值不是表，无法在其中写入"},
      {"model = \"\xC0\xAF\"\n", "读取文件失败 (", ""},
      {"", "读取文件失败 (", ""},
  };
  const std::string auth = "{\"auth_mode\": \"chatgpt\", \"tokens\": {\"id\": \"x\"}}";
  for (const auto& c : cases) {
    env.write(".codex/auth.json", auth);
    // remove_all clears either a file or the folder left by the previous case.
    std::filesystem::remove_all(env.home() / ".codex" / "config.toml");
    if (c.toml.empty()) {
      std::filesystem::create_directories(env.home() / ".codex" / "config.toml");
    } else {
      env.write(".codex/config.toml", c.toml);
    }
    auto r = apply("codex", "sk-new", "gpt-5.5");
    ASSERT_FALSE(r) << c.toml;
    EXPECT_TRUE(r.error().starts_with(c.error_prefix)) << r.error();
    if (!c.detail.empty()) {
      EXPECT_EQ(r.error(),
                c.error_prefix + to_utf8(env.home() / ".codex" / "config.toml") + "): " + c.detail);
    }
    // When config.toml is a folder there are no bytes to compare.
    if (!c.toml.empty()) {
      EXPECT_EQ(file(".codex/config.toml"), c.toml);
    }
    // auth.json still holds the chatgpt sign-in, although it is read before config.toml fails.
    EXPECT_EQ(file(".codex/auth.json"), auth) << c.toml;
    // No temporary file with ".parvo-tmp" in its name is left behind.
    for (const auto& f : files()) EXPECT_EQ(to_utf8(f).find(".parvo-tmp"), std::string::npos);
  }
}

TEST_F(CodexWriter, BrokenAuthStopsBeforeConfig) {
  env.write(".codex/auth.json", "[]");
  auto r = apply("codex");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "JSON 必须是对象: " + to_utf8(env.home() / ".codex" / "auth.json"));
  // An auth.json that is not an object stops the writer before config.toml is created.
  EXPECT_FALSE(exists(".codex/config.toml"));
}

}  // namespace
}  // namespace parvo::testing
