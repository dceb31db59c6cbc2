// What a writer does not own comes back exactly: numbers beyond a double in
// JSON, every YAML key and value; files a writer cannot own whole are
// refused; and text that would not read back as meant is never written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/env/env_file.hpp"
#include "config/json/json_file.hpp"
#include "config/writer_fixture.hpp"
#include "config/yaml/yaml_file.hpp"
#include "config/yaml/yaml_load.hpp"
#include "core/utf8_path.hpp"

namespace parvo::testing {
namespace {

using FileFidelity = WriterTest;

TEST_F(FileFidelity, JsonNumbersOfOtherKeysKeepTheirText) {
  const char* numbers[] = {
      "123456789012345678901234567890",
      "-123456789012345678901234567890",
      "0.1000000000000000055511151231257827",
      "-0",
      "-0.0",
      "1E400",
      "-1e400",
      "1e-400",
      "1.0",
      "1e5",
      "2.50",
      "18446744073709551616",
      "18446744073709551615",
      "-9223372036854775808",
      "0",
      "3.14",
  };
  for (const char* n : numbers) {
    const std::string before =
        std::string("{\"list\": [") + n + "], \"n\": " + n + ", \"o\": {\"deep\": " + n + "}}";
    env.write(".claude/settings.json", before);
    ASSERT_TRUE(apply("claude")) << n;
    const std::string after = file(".claude/settings.json");
    EXPECT_NE(after.find(std::string("\"n\": ") + n + ",\n"), std::string::npos) << after;
    EXPECT_NE(after.find(std::string("\"deep\": ") + n + "\n"), std::string::npos) << after;
    EXPECT_NE(after.find(std::string("\"list\": [\n    ") + n + "\n  ]"), std::string::npos)
        << after;
  }
}

TEST_F(FileFidelity, JsonNumbersAPatchNamesAreReplaced) {
  env.write("s.json", "{\"a\": 1E400, \"b\": -0, \"c\": {\"d\": 123456789012345678901234567890}}");
  ASSERT_TRUE(merge_json_file(env.home() / "s.json", {{"a", 1}, {"c", {{"d", "x"}}}}));
  EXPECT_EQ(file("s.json"), "{\n  \"a\": 1,\n  \"b\": -0,\n  \"c\": {\n    \"d\": \"x\"\n  }\n}");
}

TEST_F(FileFidelity, JsonThatWouldNotReadBackIsNotWritten) {
  const auto path = env.write("s.json", "{\"keep\": true}");
  // nlohmann writes a NaN as null: not what was meant.
  auto written = write_json_file(path, {{"x", std::numeric_limits<double>::quiet_NaN()}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "序列化失败: 生成的 JSON 读回后与应写入的内容不一致");
  EXPECT_EQ(file("s.json"), "{\"keep\": true}");
}

// Keys and values that a YAML writer easily changes: document markers,
// indicators, line ends, type words, invisible characters.
const char* const kHostileStrings[] = {
    "--- x",
    "...",
    "- x",
    "? x",
    ": x",
    "#x",
    "a #b",
    "a: b",
    " lead",
    "trail ",
    "a\r",
    "a\n",
    "\r\n",
    "\t",
    "",
    "~",
    "null",
    "Yes",
    "off",
    "0x1F",
    "1_000",
    ".5",
    "1e3",
    "2001-12-14",
    "=",
    "<<",
    "@x",
    "`x",
    "%x",
    "!x",
    "&x",
    "*x",
    "|",
    ">",
    "'",
    "\"",
    "{",
    "[",
    ",",
    "\\",
    "a\xE2\x80\xA8"
    "b",
    "\xEF\xBB\xBF"
    "x",
    "\xC2\x85",
    "中文 值",
    "\x01\x7F",
};

// A double-quoted YAML string, escaped where the tools' reader would read
// another string (NEL, LS and PS end lines even inside quotes).
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (s.compare(i, 2, "\xC2\x85") == 0) {
      out += "\\N";
      ++i;
    } else if (s.compare(i, 3, "\xE2\x80\xA8") == 0 || s.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += s[i + 2] == '\xA8' ? "\\L" : "\\P";
      i += 2;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Kind and text of a node and its items; quoted strings and plain ones
// that read as strings both count as strings.
std::string same_text(const YAML::Node& n) {
  if (n.IsNull()) return "null";
  if (n.IsSequence()) {
    std::string out = "[";
    for (const auto& item : n) out += same_text(item) + ",";
    return out + "]";
  }
  const bool quoted = n.Tag() == "!";
  const std::string& t = n.Scalar();
  const bool plain_string = t != "1.0" && t != "2001-12-14";
  return (quoted || plain_string ? "str:" : "plain:") + t;
}

TEST_F(FileFidelity, AiderKeepsEveryOtherKeyAndValueExactly) {
  std::string before;
  int i = 0;
  for (const char* s : kHostileStrings) {
    before += quoted(std::string("k") + std::to_string(i++)) + ": " + quoted(s) + "\n";
    if (*s != '\0') before += quoted(s) + ": " + quoted(std::string("v") + s) + "\n";
  }
  before += "~: !\nplain: --- x\nnum: 1.0\ndate: 2001-12-14\nnothing:\nlist: [a, \"b\\r\", ~]\n";
  const std::string added =
      "model: openai/m\nopenai-api-key: sk-1\nopenai-api-base: https://velmar.example/v1\n";

  // Edited line by line, the other keys keep their bytes.
  env.write(".aider.conf.yml", before);
  ASSERT_TRUE(apply("aider", "sk-1", "m"));
  EXPECT_EQ(file(".aider.conf.yml"), before + added);

  // A model whose value, spanning lines, another key aliases has the whole
  // mapping written anew: every other key and value still reads back as it was.
  before += "model: &old |\n  old\nsame-as-old: *old\n";
  env.write(".aider.conf.yml", before);
  auto old = parse_yaml_text(before, "before");
  ASSERT_TRUE(old) << old.error();
  ASSERT_TRUE(apply("aider", "sk-1", "m"));

  const std::string after = file(".aider.conf.yml");
  auto docs = load_yaml_all(after);
  ASSERT_TRUE(docs) << docs.error() << "\n" << after;
  ASSERT_EQ(docs->size(), 1u) << after;
  const YAML::Node& now = docs->front();
  ASSERT_TRUE(now.IsMap()) << after;
  ASSERT_EQ(now.size(), old->size() + 2) << after;
  auto it = now.begin();
  for (const auto& entry : *old) {
    const auto& got = *it++;
    EXPECT_EQ(same_text(got.first), same_text(entry.first)) << after;
    if (entry.first.Scalar() == "model") continue;
    EXPECT_EQ(same_text(got.second), same_text(entry.second)) << after;
  }
  EXPECT_NE(after.find("\"--- x\": v--- x\n"), std::string::npos) << after;
  EXPECT_NE(after.find(": \"a\\r\"\n"), std::string::npos) << after;
  EXPECT_NE(after.find("num: 1.0\n"), std::string::npos) << after;
  EXPECT_NE(after.find("model: openai/m\n"), std::string::npos) << after;
}

TEST_F(FileFidelity, AiderRefusesSeveralDocumentsAndAKeyItSetsNamedTwice) {
  const auto shown = to_utf8(env.home() / ".aider.conf.yml");
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"model: a\n---\nmodel: b\n", "第 3 行第 1 列: 文件含有 2 个文档（---），无法只改写其中一个"},
      {"--- \nmodel: a\n...\n---\nx: 1\n",
       "第 5 行第 1 列: 文件含有 2 个文档（---），无法只改写其中一个"},
      // Where, never what: the key may be a secret pasted in the wrong place.
      {"model: a\ndark-mode: true\nmodel: b\n", "第 3 行第 1 列: 键重复出现"},
      {"model: a\n\"model\": b\n", "第 2 行第 1 列: 键重复出现"},
      {"openai-api-base: a\n!!str openai-api-base: b\n", "第 2 行第 1 列: 键重复出现"},
      // yaml-cpp would hand out empty documents for good.
      {",", "第 1 行第 1 列: 文档无法逐个读完"},
      {"- a\n,\n", "第 2 行第 1 列: 文档无法逐个读完"},
  };
  for (const auto& c : cases) {
    env.write(".aider.conf.yml", c.text);
    auto applied = apply("aider");
    ASSERT_FALSE(applied) << c.text;
    EXPECT_EQ(applied.error(), "解析 YAML 失败 (" + shown + "): " + c.error);
    EXPECT_EQ(file(".aider.conf.yml"), c.text);
  }
  // One explicit document, and keys that only look alike, are fine.
  for (const char* ok : {"---\nmodel: a\n", "model: a\nModel: b\n\"1\": x\n1: y\n"}) {
    env.write(".aider.conf.yml", ok);
    EXPECT_TRUE(apply("aider")) << ok;
  }
  // Another key named twice is read by Aider (the last one counts) and
  // stays as it is.
  const struct {
    std::string text;
    std::size_t keys;  // at the top, after the apply
  } twice[] = {
      {"dark-mode: true\nmodel: x\ndark-mode: false\n", 5},
      {"read:\n  x: 1\n  x: 2\n", 4},
      {"~: 1\nnull: 2\n", 5},
      {"{a: 1, a: 2}\n", 5},
  };
  for (const auto& c : twice) {
    env.write(".aider.conf.yml", c.text);
    ASSERT_TRUE(apply("aider", "sk-new", "m")) << c.text;
    auto back = parse_yaml_text(file(".aider.conf.yml"), "back");
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->size(), c.keys) << file(".aider.conf.yml");
    EXPECT_EQ((*back)["model"].as<std::string>(), "openai/m") << file(".aider.conf.yml");
  }
  env.write(".aider.conf.yml", "dark-mode: true\nmodel: x\ndark-mode: false\n");
  ASSERT_TRUE(apply("aider", "sk-new", "m"));
  EXPECT_TRUE(
      file(".aider.conf.yml").starts_with("dark-mode: true\nmodel: openai/m\ndark-mode: false\n"))
      << file(".aider.conf.yml");
}

TEST_F(FileFidelity, YamlAliasesThatContainThemselvesAreRefused) {
  env.write(".aider.conf.yml", "a: &x [1, *x]\n");
  auto applied = apply("aider");
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().find("第 1 行第 4 列: YAML 含有引用自身的别名"), std::string::npos)
      << applied.error();
  // Aliases elsewhere stay as written, and so does an owned key's alias
  // replaced where it stands.
  for (const char* text : {"a: &x [1, 2]\nb: *x\n", "a: &x [1, 2]\nb: *x\nmodel: *x\n"}) {
    env.write(".aider.conf.yml", text);
    ASSERT_TRUE(apply("aider"));
    EXPECT_TRUE(file(".aider.conf.yml").starts_with("a: &x [1, 2]\nb: *x\nmodel: openai/"))
        << file(".aider.conf.yml");
  }
  // Written anew (the anchored value spans lines), they are spelt out.
  env.write(".aider.conf.yml", "model: &x\n  - 1\n  - 2\nb: *x\n");
  ASSERT_TRUE(apply("aider"));
  EXPECT_NE(file(".aider.conf.yml").find("b:\n  - 1\n  - 2\n"), std::string::npos)
      << file(".aider.conf.yml");
}

TEST_F(FileFidelity, EnvValuesThatWouldNotReadBackAreNotWritten) {
  const auto path = env.write(".gemini/.env", "A=1\n");
  for (const char* value : {"sk\nEVIL=1", "sk\r", "sk\r\n"}) {
    auto written = upsert_env_file(path, {{"GEMINI_API_KEY", value}});
    ASSERT_FALSE(written) << value;
    EXPECT_EQ(written.error(), "序列化失败: 生成的 .env 读回后与应写入的内容不一致");
    EXPECT_EQ(file(".gemini/.env"), "A=1\n");
  }
}

}  // namespace
}  // namespace parvo::testing
