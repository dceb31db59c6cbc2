/*
 * Drives each tool's writer through apply against files under the test home and compares the bytes
 * it leaves: a dotenv file plus settings JSON for gemini and qwencode, commented JSON for those
 * and opencode, the aider YAML file and the zeroclaw TOML file. Existing files keep what the
 * writer does not own, with their comments, line ends and order, while owned keys change where
 * they stand or are appended. Input the tool's own reader would refuse, or that blocks a key the
 * writer needs, makes apply fail, usually naming the file path, and leaves the files as they were.
 */
#include <gtest/gtest.h>

#include "config/toml/toml_document.hpp"
#include "config/writer_fixture.hpp"
#include "core/utf8_path.hpp"

namespace parvo::testing {
namespace {

using GeminiQwenWriters = WriterTest;
using AiderWriter = WriterTest;
using ZeroClawWriter = WriterTest;

// The official route writes that tool's official base and the default route writes kRelay; both
// pick the API-key login in settings.json, whose expected text lists keys in sorted order with
// two-space indents.
TEST_F(GeminiQwenWriters, FreshProfileBytes) {
  // Both routes choose the API-key login, without which Gemini CLI sends nothing.
  const struct {
    std::optional<std::string> route;
    std::string base;
  } routes[] = {{"official", "https://generativelanguage.googleapis.com"}, {std::nullopt, kRelay}};
  for (const auto& [route, base] : routes) {
    ASSERT_TRUE(apply("gemini", "gk", "gemini-3.5-flash", route));
    EXPECT_EQ(file(".gemini/.env"), "GEMINI_API_KEY=gk\nGOOGLE_GEMINI_BASE_URL=" + base + "\n");
    EXPECT_EQ(file(".gemini/settings.json"),
              "{\n  \"baseUrl\": \"" + base +
                  "\",\n  \"model\": {\n"
                  "    \"name\": \"gemini-3.5-flash\"\n  },\n  \"security\": {\n    \"auth\": {\n"
                  "      \"selectedType\": \"gemini-api-key\"\n    }\n  }\n}");
    // Removing the folder makes the next route write fresh files rather than merge into these.
    std::filesystem::remove_all(env.home() / ".gemini");
  }
  // qwencode sets key, base and model both in its .env and in the env block of settings.json, and
  // picks the "openai" login type.
  ASSERT_TRUE(apply("qwencode", "qk", "qwen3-coder-plus"));
  EXPECT_EQ(file(".qwen/.env"),
            "OPENAI_API_KEY=qk\nOPENAI_BASE_URL=https://velmar.example/v1\n"
            "OPENAI_MODEL=qwen3-coder-plus\n");
  EXPECT_EQ(file(".qwen/settings.json"),
            "{\n  \"env\": {\n    \"OPENAI_API_KEY\": \"qk\",\n"
            "    \"OPENAI_BASE_URL\": \"https://velmar.example/v1\",\n"
            "    \"OPENAI_MODEL\": \"qwen3-coder-plus\"\n  },\n  \"model\": {\n"
            "    \"name\": \"qwen3-coder-plus\"\n  },\n  \"security\": {\n    \"auth\": {\n"
            "      \"selectedType\": \"openai\"\n    }\n  }\n}");
  // The official route puts the compatible-mode base into .env.
  ASSERT_TRUE(apply("qwencode", "qk", "q", "official"));
  EXPECT_NE(file(".qwen/.env").find("https://dashscope.aliyuncs.com/compatible-mode/v1\n"),
            std::string::npos);
}

TEST_F(GeminiQwenWriters, ExistingFilesKeepTheirOtherContent) {
  // The old .env has CRLF ends, a comment and an unowned key: the writer keeps the comment and
  // DEBUG in place, rewrites every end as LF, replaces the key and appends the base URL.
  env.write(".gemini/.env", "# mine\r\nDEBUG=1\r\nGEMINI_API_KEY=old\r\n");
  env.write(".gemini/settings.json", R"({"model":"gemini-old","theme":"Dracula"})");
  ASSERT_TRUE(apply("gemini", "new", "g2"));
  EXPECT_EQ(
      file(".gemini/.env"),
      "# mine\nDEBUG=1\nGEMINI_API_KEY=new\nGOOGLE_GEMINI_BASE_URL=https://velmar.example/v1\n");
  // A string model is replaced by an object holding the name, and theme survives; comparing parsed
  // JSON ignores layout.
  EXPECT_EQ(
      Json::parse(file(".gemini/settings.json")),
      Json::parse(R"({"baseUrl":"https://velmar.example/v1","model":{"name":"g2"},)"
                  R"("security":{"auth":{"selectedType":"gemini-api-key"}},"theme":"Dracula"})"));
  // The other keys under security, and beside selectedType under auth, stay;
  // an earlier choice of login is replaced.
  env.write(
      ".gemini/settings.json",
      R"({"security":{"folderTrust":{"enabled":true},"auth":{"selectedType":"oauth-personal",)"
      R"("useExternal":false}},"ui":{"theme":"Dracula"}})");
  // The expected bytes show selectedType replaced inside auth beside useExternal, folderTrust kept
  // under security, and ui kept, all in sorted key order.
  ASSERT_TRUE(apply("gemini", "new", "g2"));
  EXPECT_EQ(
      file(".gemini/settings.json"),
      "{\n  \"baseUrl\": \"https://velmar.example/v1\",\n  \"model\": {\n    \"name\": \"g2\"\n"
      "  },\n  \"security\": {\n    \"auth\": {\n      \"selectedType\": \"gemini-api-key\",\n"
      "      \"useExternal\": false\n    },\n    \"folderTrust\": {\n      \"enabled\": true\n"
      "    }\n  },\n  \"ui\": {\n    \"theme\": \"Dracula\"\n  }\n}");
  // For qwencode, auth gains selectedType next to its own x, and a non-object folderTrust under
  // security stays.
  env.write(".qwen/settings.json", R"({"security":{"auth":{"x":1},"folderTrust":true}})");
  ASSERT_TRUE(apply("qwencode", "k", "q"));
  EXPECT_EQ(Json::parse(file(".qwen/settings.json"))["security"],
            Json::parse(R"({"auth":{"x":1,"selectedType":"openai"},"folderTrust":true})"));
}

// The tools' dotenv readers take the last setting of a name: an old key set
// twice must not stay in effect behind the new one.
TEST_F(GeminiQwenWriters, KeySetTwiceEndsSetOnceToTheNewValue) {
  const struct {
    const char* tool;
    const char* dotenv;
    std::vector<std::string> names;  // the ones the writer owns
  } cases[] = {
      {"gemini", ".gemini/.env", {"GEMINI_API_KEY", "GOOGLE_GEMINI_BASE_URL"}},
      {"qwencode", ".qwen/.env", {"OPENAI_API_KEY", "OPENAI_BASE_URL", "OPENAI_MODEL"}},
  };
  for (const auto& c : cases) {
    // Each owned name is set three times, in three forms a dotenv reader takes: plain, with export
    // and double quotes, and spaced with a single-quoted value running onto a second line.
    std::string before = "# mine\n";
    for (const auto& name : c.names) {
      before += name + "=old\nexport " + name + "=\"older\"\n" + name + " = 'oldest\nline'\n";
    }
    before += "KEEP=1\n";
    const auto path = env.write(c.dotenv, before);
    // Group and others start readable, so the check below shows apply narrowing the file to owner
    // read and write.
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    ASSERT_TRUE(apply(c.tool, "sk-new", "m-new")) << c.tool;
    const std::string after = file(c.dotenv);
    if (!kWindows) {
      // It holds the key: its owner's alone now.
      EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // No trace of old, older or oldest may remain, while the first and last unowned lines stay in
    // place.
    EXPECT_EQ(after.find("old"), std::string::npos) << c.tool << "\n" << after;
    EXPECT_TRUE(after.starts_with("# mine\n")) << after;
    EXPECT_TRUE(after.ends_with("KEEP=1\n")) << after;
    for (const auto& name : c.names) {
      std::size_t count = 0;
      // Counts every occurrence of the name; no owned name is a substring of another, so a count
      // of one means a single line for that name.
      for (auto at = after.find(name); at != std::string::npos; at = after.find(name, at + 1)) {
        ++count;
      }
      EXPECT_EQ(count, 1u) << name << "\n" << after;
    }
    // The new key is written unquoted.
    EXPECT_NE(after.find(c.names[0] + "=sk-new\n"), std::string::npos) << after;
  }
}

// The override's first line holds a carriage return followed by more text, so parse_relay_override
// refuses it; kRelay is written and nothing from the override reaches the .env.
TEST_F(GeminiQwenWriters, OverrideWithACarriageReturnAddsNothingToTheEnvFile) {
  env.write(".parvo/relay-override.txt", "https://mine.example/v1\rGEMINI_API_KEY=evil\n");
  ASSERT_TRUE(apply("gemini", "gk", "m"));
  EXPECT_EQ(file(".gemini/.env"),
            "GEMINI_API_KEY=gk\nGOOGLE_GEMINI_BASE_URL=" + std::string(kRelay) + "\n");
}

TEST_F(GeminiQwenWriters, CommentedSettingsKeepEveryComment) {
  // Gemini CLI, Qwen Code and OpenCode read comments; of them only OpenCode
  // reads trailing commas too.
  const struct {
    const char* tool;
    const char* path;
    std::string comma;     // where a trailing comma may stand
    const char* model_at;  // what the model reads as, after the apply
  } tools[] = {
      {"gemini", ".gemini/settings.json", "", R"("model": {"name": "m2"},)"},
      {"qwencode", ".qwen/settings.json", "", R"("model": {"name": "m2"},)"},
      {"opencode", ".config/opencode/opencode.json", ",", R"("model": "pv/m2",)"},
  };
  for (const auto& t : tools) {
    // The same hand-written file, with line and block comments, a blank line and, for opencode,
    // trailing commas, goes to each tool; its head must survive byte for byte and the closing
    // lines keep their comma.
    const std::string before =
        "{\n"
        "  // my settings, by hand\n"
        "  \"theme\": \"Dracula\", /* dark */\n"
        "\n"
        "  \"model\": {\"name\": \"m1\"" +
        t.comma +
        "},\n"
        "  \"defaultModel\": \"old\"" +
        t.comma +
        "\n"
        "}\n";
    env.write(t.path, before);
    ASSERT_TRUE(apply(t.tool, "k", "m2")) << t.tool;
    const std::string after = file(t.path);
    for (const char* kept :
         {"{\n  // my settings, by hand\n  \"theme\": \"Dracula\", /* dark */\n\n", t.model_at}) {
      EXPECT_NE(after.find(kept), std::string::npos) << t.tool << ":\n" << after;
    }
    EXPECT_TRUE(after.ends_with(t.comma + "\n}\n")) << t.tool << ":\n" << after;
  }
  // OpenCode's stale keys go, and the rest is read back as written.
  const std::string opencode = file(".config/opencode/opencode.json");
  // The opencode file is the last one the loop wrote: its defaultModel is gone and the key now
  // sits under apiKey.
  EXPECT_EQ(opencode.find("defaultModel"), std::string::npos) << opencode;
  EXPECT_NE(opencode.find("\"apiKey\": \"k\""), std::string::npos) << opencode;
}

// A truncated settings.json, with and without a prior .env: apply fails naming the settings path,
// and .env keeps its CRLF bytes or stays absent, so a failed settings parse writes no .env.
TEST_F(GeminiQwenWriters, BrokenSettingsLeavesTheEnvFileAsItWas) {
  for (const auto& [tool, folder] :
       {std::pair{"gemini", ".gemini"}, std::pair{"qwencode", ".qwen"}}) {
    const std::string settings = std::string(folder) + "/settings.json";
    const std::string dotenv = std::string(folder) + "/.env";
    for (const bool had_env : {true, false}) {
      env.write(settings, "{\"a\":");
      std::filesystem::remove(env.home() / dotenv);
      if (had_env) env.write(dotenv, "OPENAI_API_KEY=old\r\nGEMINI_API_KEY=old");
      auto r = apply(tool, "k", "m");
      ASSERT_FALSE(r) << tool;
      EXPECT_TRUE(r.error().starts_with("解析 JSON 失败 (" +
                                        to_utf8(env.home() / folder / "settings.json")))
          << r.error();
      EXPECT_EQ(file(settings), "{\"a\":");
      if (had_env) {
        EXPECT_EQ(file(dotenv), "OPENAI_API_KEY=old\r\nGEMINI_API_KEY=old") << tool;
      } else {
        EXPECT_FALSE(exists(dotenv)) << tool;
      }
    }
  }
}

// Three starting files: empty, a model line among others, and a list. The model gets the provider
// prefix even when it already carries one, replacing the old line in place or following the
// existing keys; in each case key and base come last.
TEST_F(AiderWriter, FreshAndExistingFiles) {
  const struct {
    std::string before, model, after;
  } cases[] = {
      {"", "gpt-5.5",
       "model: openai/gpt-5.5\nopenai-api-key: sk-test\nopenai-api-base: "
       "https://velmar.example/v1\n"},
      {"# aider settings\ndark-mode: true\nmodel: old\nmap-tokens: 1024\nversion: \"2.0\"\n",
       "openai/gpt-5.4",
       "# aider settings\ndark-mode: true\nmodel: openai/openai/gpt-5.4\nmap-tokens: 1024\n"
       "version: \"2.0\"\n"
       "openai-api-key: sk-test\nopenai-api-base: https://velmar.example/v1\n"},
      {"read:\n  - CONVENTIONS.md\n", "m",
       "read:\n  - CONVENTIONS.md\nmodel: openai/m\nopenai-api-key: sk-test\n"
       "openai-api-base: https://velmar.example/v1\n"},
  };
  for (const auto& c : cases) {
    env.write(".aider.conf.yml", c.before);
    ASSERT_TRUE(apply("aider", "sk-test", c.model)) << c.before;
    EXPECT_EQ(file(".aider.conf.yml"), c.after);
  }
  // A key that reads as a number stays a string.
  ASSERT_TRUE(apply("aider", "12345", "m"));
  EXPECT_NE(file(".aider.conf.yml").find("openai-api-key: \"12345\"\n"), std::string::npos);
}

// A file kept by hand: every comment line and every line Parvo does not own
// keeps its bytes and its place.
TEST_F(AiderWriter, CommentedFileKeepsEveryOtherLine) {
  const std::string head =
      "##########################################################\n"
      "# My aider settings. Lines that begin with '#' are notes. #\n"
      "##########################################################\n"
      "\n"
      "## Which model to talk to (see the list with --list-models)\n"
      "#model: gpt-4o\n";
  const std::string middle =
      "\n"
      "## Keys\n"
      "#anthropic-api-key: xxx\n";
  const std::string tail =
      "  # an indented note\n"
      "\n"
      "## Looks\n"
      "dark-mode: true          # easier on the eyes\n"
      "#light-mode: false\n"
      "code-theme:   monokai\n"
      "\n"
      "## Files read at the start\n"
      "read:\n"
      "  - CONVENTIONS.md   # house rules\n"
      "  # - NOTES.md\n"
      "\n"
      "#auto-commits: false\n"
      "map-tokens: 1024 # tokens\n"
      "# the end";
  // The owned values change in place, keeping their spacing and trailing comments, and the key
  // loses its quotes; the tail has no final newline, so one is added before the appended base
  // line.
  env.write(".aider.conf.yml", head + "model: sonnet   # changed in May\n" + middle +
                                   "openai-api-key: \"sk-old\" # the relay's\n" + tail);
  ASSERT_TRUE(apply("aider", "sk-new", "gpt-5.5"));
  const std::string once = file(".aider.conf.yml");
  EXPECT_EQ(once, head + "model: openai/gpt-5.5   # changed in May\n" + middle +
                      "openai-api-key: sk-new # the relay's\n" + tail +
                      "\nopenai-api-base: https://velmar.example/v1\n");
  // A second apply with the same input gives identical bytes.
  ASSERT_TRUE(apply("aider", "sk-new", "gpt-5.5"));
  EXPECT_EQ(file(".aider.conf.yml"), once);
}

TEST_F(AiderWriter, BadFilesAreNotReplaced) {
  // An unclosed flow list, a top-level sequence and an invalid UTF-8 byte are each refused with
  // the path, and the file is kept.
  for (const std::string bad : {"model: [a\n", "- a\n- b\n", "k: \xFF\n"}) {
    env.write(".aider.conf.yml", bad);
    auto r = apply("aider");
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().find(to_utf8(env.home() / ".aider.conf.yml")), std::string::npos);
    EXPECT_EQ(file(".aider.conf.yml"), bad);
  }
  // aider has no official endpoint, so the official route fails outright with that message.
  EXPECT_EQ(apply("aider", "k", "m", "official").error(), "该工具没有官方接口");
}

// Aider reads its file with a YAML 1.1 reader: what that reader reads is
// kept as it is written (lone CR line ends too), what it refuses is refused
// in Chinese with line and column, the file left as it was.
TEST_F(AiderWriter, WhatItsReaderTakesIsKeptAndWhatItRefusesIsRefused) {
  // The file's lone CR ends carry into the appended lines, so tail ends each line with CR; a last
  // line without one gets one before the tail.
  const std::string tail = "openai-api-key: sk-new\ropenai-api-base: https://velmar.example/v1\r";
  const struct {
    std::string before, after;
  } kept[] = {
      {"dark-mode: true\r# c\rmodel: old   # mine\r",
       "dark-mode: true\r# c\rmodel: openai/m   # mine\r" + tail},
      {"read:\r  - a.md\rmodel: old", "read:\r  - a.md\rmodel: openai/m\r" + tail},
      {"# only a note\r", "# only a note\rmodel: openai/m\r" + tail},
  };
  for (const auto& c : kept) {
    env.write(".aider.conf.yml", c.before);
    auto r = apply("aider", "sk-new", "m");
    ASSERT_TRUE(r) << c.before << ": " << r.error();
    EXPECT_EQ(file(".aider.conf.yml"), c.after);
  }
  const std::string shown = to_utf8(env.home() / ".aider.conf.yml");
  const std::string failed = "解析 YAML 失败 (" + shown + "): ";
  const struct {
    std::string before, error;
  } refused[] = {
      {"\v", failed + "第 1 行第 1 列: 含有 YAML 不允许的控制字符"},
      {"\f\n", failed + "第 1 行第 1 列: 含有 YAML 不允许的控制字符"},
      {"model: a\rk: b\x7F\r", failed + "第 2 行第 5 列: 含有 YAML 不允许的控制字符"},
      {"# \xC2\x9F\nmodel: a\n", failed + "第 1 行第 3 列: 含有 YAML 不允许的控制字符"},
      {"\t\n", failed + "第 1 行第 1 列: 此处不能使用制表符"},
      {"# c\n  \t\n", failed + "第 2 行第 3 列: 此处不能使用制表符"},
      {"\xC2\xA0", "YAML 顶层必须是映射: " + shown},
      {"\xE2\x80\x89\n", "YAML 顶层必须是映射: " + shown},
      // The parser's own words, without the text it quotes.
      {"model: x\rother: y: z\r", failed + "第 2 行第 9 列: 此处不能出现键值分隔符（冒号）"},
      {"model: \"sk-\\q\"\n", failed + "第 1 行第 14 列: 未知的转义字符"},
      {"model: [a\r", failed + "第 2 行第 1 列: 方括号列表没有结束"},
  };
  for (const auto& c : refused) {
    env.write(".aider.conf.yml", c.before);
    auto r = apply("aider", "sk-new", "m");
    ASSERT_FALSE(r) << c.before;
    EXPECT_EQ(r.error(), c.error) << c.before;
    EXPECT_EQ(file(".aider.conf.yml"), c.before);
  }
}

// Its reader skips only blanks between tokens: a tab is text inside quotes,
// comments and block scalars, and a fault anywhere else, where Aider stops
// on the file. Parvo refuses such a file as its tool does, before it writes.
TEST_F(AiderWriter, TabsCountAsItsReaderCountsThem) {
  const std::string tail = "openai-api-key: sk-new\nopenai-api-base: https://velmar.example/v1\n";
  // Tabs are text inside quotes, comments, quoted flow items and block scalars, so these files are
  // kept whole with the three lines appended.
  for (const std::string kept : {
           "note: \"a\tb\"\n",
           "note: 'a\tb'\n",
           "note: \"two\n\tlines\"\n",
           "note: x #\tcomment\n",
           "#\tonly a comment\n",
           "note: |\n  a\tb\n  \tc\n",
           "note: >-\n    \tz\n\n    y\n",
           "list: [a, \"b\tc\"]\n",
           "map: {a: \"\t\"}\n",
       }) {
    env.write(".aider.conf.yml", kept);
    auto r = apply("aider", "sk-new", "m");
    ASSERT_TRUE(r) << kept << ": " << r.error();
    EXPECT_EQ(file(".aider.conf.yml"), kept + "model: openai/m\n" + tail);
  }
  const std::string failed = "解析 YAML 失败 (" + to_utf8(env.home() / ".aider.conf.yml") + "): ";
  // Columns count characters, not bytes: "model:" is six characters, so its tab is column 7; in
  // "model: 名字\t" seven ASCII characters and two ideographs put the tab at column 10, though it is
  // byte 14.
  const struct {
    std::string before, place;
  } refused[] = {
      {"model:\tgpt-4o\n", "第 1 行第 7 列"},
      {"model: gpt-4o\t# mine\n", "第 1 行第 14 列"},
      {"model: gpt-4o\t\n", "第 1 行第 14 列"},
      {"dark-mode: true\nmodel:  \t old\n", "第 2 行第 9 列"},
      {"read:\n  -\ta.md\n", "第 2 行第 4 列"},
      {"read: [a,\tb]\n", "第 1 行第 10 列"},
      {"model: a b\n  \tc\n", "第 2 行第 3 列"},
      {"model: &m\told\n", "第 1 行第 10 列"},
      {"note: |\t# c\n  x\n", "第 1 行第 8 列"},
      {"model: x\n  \t# c\n", "第 2 行第 3 列"},
      {"model: 名字\t\n", "第 1 行第 10 列"},
  };
  for (const auto& c : refused) {
    env.write(".aider.conf.yml", c.before);
    auto r = apply("aider", "sk-new", "m");
    ASSERT_FALSE(r) << c.before;
    EXPECT_EQ(r.error(), failed + c.place + ": 此处不能使用制表符") << c.before;
    EXPECT_EQ(file(".aider.conf.yml"), c.before);
  }
}

// NEL, LS and PS end lines for Aider's reader, inside quotes and comments
// too: such a file is read, and edited where its values stand.
TEST_F(AiderWriter, NelLsAndPsEndLinesAsItsReaderHasThem) {
  const std::string tail = "openai-api-key: sk-new\nopenai-api-base: https://velmar.example/v1\n";
  // Each NEL, LS and PS stays where it stood; the replaced model line keeps its trailing comment,
  // and an anchor on an empty model value goes with the value it marked.
  const struct {
    std::string before, after;
  } kept[] = {
      {"# c\xC2\x85"
       "dark-mode: true\xC2\x85model: old # mine\xC2\x85z: 2\n",
       "# c\xC2\x85"
       "dark-mode: true\xC2\x85model: openai/m # mine\xC2\x85z: 2\n" +
           tail},
      {"# c\xE2\x80\xA8model: old\xE2\x80\xA9z: \"a\xE2\x80\xA8"
       "b\"\n",
       "# c\xE2\x80\xA8model: openai/m\xE2\x80\xA9z: \"a\xE2\x80\xA8"
       "b\"\n" +
           tail},
      // An anchor ends at the line end: the comment line after it stays.
      {"model: &m\xE2\x80\xA9# c\n", "model: openai/m\xE2\x80\xA9# c\n" + tail},
      {"model: &m#\xE2\x80\xA8# c\nz: 2\n", "model: openai/m\xE2\x80\xA8# c\nz: 2\n" + tail},
      {"model: &m\xC2\x85  # c\n", "model: openai/m\xC2\x85  # c\n" + tail},
  };
  for (const auto& c : kept) {
    env.write(".aider.conf.yml", c.before);
    auto r = apply("aider", "sk-new", "m");
    ASSERT_TRUE(r) << c.before << ": " << r.error();
    EXPECT_EQ(file(".aider.conf.yml"), c.after);
  }
  // A line end inside a quoted key leaves the key without its ':'.
  const std::string refused =
      "\"a\xC2\x85"
      "b\": x\n";
  env.write(".aider.conf.yml", refused);
  auto r = apply("aider", "sk-new", "m");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("第 2 行"), std::string::npos) << r.error();
  EXPECT_EQ(file(".aider.conf.yml"), refused);
}

TEST_F(ZeroClawWriter, FreshProfile) {
  // A fresh file has default_model naming pv and the whole provider entry as one line of nested
  // inline tables.
  ASSERT_TRUE(apply("zeroclaw", "sk-test", "glm-5"));
  EXPECT_EQ(file(".zeroclaw/config.toml"),
            "default_model = \"pv\"\n"
            "providers = { models = { pv = { kind = \"openai-compatible\", base_url = "
            "\"https://velmar.example/v1\", model = \"glm-5\", api_key = \"sk-test\" } } }\n");
}

// An existing [providers.models.pv] header table is edited as one: kind is replaced with its
// comment kept, timeout stays, the missing keys follow the table's last key, and default_model
// becomes pv.
TEST_F(ZeroClawWriter, ExistingHeaderTableKeepsItsForm) {
  const std::string before =
      "# zeroclaw\n"
      "default_model = \"other\"\n"
      "\n"
      "[providers.models.pv]\n"
      "kind = \"old\"  # was set by hand\n"
      "timeout = 30\n"
      "\n"
      "[gateway]\n"
      "port = 8080\n";
  env.write(".zeroclaw/config.toml", before);
  ASSERT_TRUE(apply("zeroclaw", "k", "m"));
  EXPECT_EQ(file(".zeroclaw/config.toml"),
            "# zeroclaw\n"
            "default_model = \"pv\"\n"
            "\n"
            "[providers.models.pv]\n"
            "kind = \"openai-compatible\"  # was set by hand\n"
            "timeout = 30\n"
            "base_url = \"https://velmar.example/v1\"\n"
            "model = \"m\"\n"
            "api_key = \"k\"\n"
            "\n"
            "[gateway]\n"
            "port = 8080\n");
}

TEST_F(ZeroClawWriter, ValueInTheWayIsReportedAndFileKept) {
  // A scalar where providers must be a table, an array where models must be a table, and a key
  // with no value each fail with the path and leave the file as written.
  for (const std::string before : {"providers = 1\n", "[providers]\nmodels = [1]\n", "a = \n"}) {
    env.write(".zeroclaw/config.toml", before);
    auto r = apply("zeroclaw");
    ASSERT_FALSE(r) << before;
    EXPECT_NE(r.error().find(to_utf8(env.home() / ".zeroclaw" / "config.toml")), std::string::npos)
        << r.error();
    EXPECT_EQ(file(".zeroclaw/config.toml"), before);
  }
}

}  // namespace
}  // namespace parvo::testing
