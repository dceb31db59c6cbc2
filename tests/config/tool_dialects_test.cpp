// Each tool's JSON file as that tool's own reader takes it: what it reads is
// applied to and kept; what it refuses is refused in Chinese, untouched.
#include <gtest/gtest.h>

#include "config/json/json_file.hpp"
#include "config/tool_json_dialect.hpp"
#include "config/writer_fixture.hpp"

namespace parvo::testing {
namespace {

using ToolDialects = WriterTest;

// Paths under the test profile's home, since file() joins its argument to env.home().
constexpr const char* kGemini = ".gemini/settings.json";
constexpr const char* kQwen = ".qwen/settings.json";
constexpr const char* kOpenCode = ".config/opencode/opencode.json";
constexpr const char* kOpenClaw = ".openclaw/openclaw.json";

// The model each tool reads after an apply with "m2".
std::string model_read(const std::string& tool, const Json& v) {
  // Each tool keeps the model in a different place: a top-level string, a primary field three
  // objects deep, or a name field inside a model object. value() falls back to an empty string
  // when the key is missing, so a misplaced model fails the comparison.
  if (tool == "opencode") return v.value("model", "");
  if (tool == "openclaw") return v["agents"]["defaults"]["model"].value("primary", "");
  return v["model"].value("name", "");
}

// Each case starts from one user file, applies key "k" and model "m2", then checks three things:
// the listed fragments of the original survive byte for byte, the legacy key is gone, and the
// tool's own dialect still reads the result as the new model. All cases share one env, so files
// from earlier cases stay on disk.
TEST_F(ToolDialects, AcceptedAndKeptWhereTheToolReadsIt) {
  const struct {
    const char* name;
    const char* tool;
    const char* path;
    std::string before;
    // A fragment that ends in a comma the original lacked shows that a new member was appended
    // after the user's last one.
    std::vector<std::string> kept;  // pieces of the user's text found again after
  } cases[] = {
      {"Gemini: a comment",
       "gemini",
       kGemini,
       "{\n  // mine\n  \"theme\": \"x\"\n}\n",
       {"{\n  // mine\n  \"theme\": \"x\","}},
      {"Qwen: a block comment",
       "qwencode",
       kQwen,
       "/* mine */ {\"theme\": \"x\"}",
       {"/* mine */ {\"theme\": \"x\","}},
      {"Qwen: a leading BOM",
       "qwencode",
       kQwen,
       "\xEF\xBB\xBF{\n  // mine\n  \"theme\": \"x\"\n}",
       {"\xEF\xBB\xBF{\n  // mine\n  \"theme\": \"x\","}},
      {"Qwen: a leading BOM, no comment",
       "qwencode",
       kQwen,
       "\xEF\xBB\xBF{\"theme\": \"x\"}",
       {"\xEF\xBB\xBF{"}},
      {"OpenCode: a leading BOM",
       "opencode",
       kOpenCode,
       "\xEF\xBB\xBF{\"theme\": \"x\"}",
       {"\xEF\xBB\xBF{"}},
      {"OpenCode: a full-width space in a comment",
       "opencode",
       kOpenCode,
       "{\n  // 我的\u3000设置\n  \"theme\": \"x\"\n}",
       {"{\n  // 我的\u3000设置\n  \"theme\": \"x\","}},
      {"OpenCode: a comment and trailing commas",
       "opencode",
       kOpenCode,
       "{\n  // mine\n  \"theme\": \"x\",\n}",
       {"// mine\n  \"theme\": \"x\","}},
      {"OpenCode: a comment, the last member a legacy key",
       "opencode",
       kOpenCode,
       "{\n  // mine\n  \"theme\": \"x\",\n  \"defaultModel\": \"old\"\n}",
       {"{\n  // mine\n  \"theme\": \"x\",\n"}},
      {"OpenCode: a comment, only legacy keys",
       "opencode",
       kOpenCode,
       "{\n  // only old keys\n  \"defaultProvider\": \"a\", // why\n  \"defaultModel\": \"b\"\n}",
       {"\n  // only old keys\n  // why\n}"}},
      {"OpenClaw: JSON5 keys, quotes and commas",
       "openclaw",
       kOpenClaw,
       "// mine\n{\n  theme: 'it\\'s \"x\"', // why\n  $n: 0x1F, f: .5, g: +1,\n"
       "  'agents': {defaults: {model: {primary: 'old',},},},\n}\n",
       {"// mine\n{\n  theme: 'it\\'s \"x\"', // why\n  $n: 0x1F, f: .5, g: +1,\n",
        "  'agents': {defaults: {model: {primary: \"pv/m2\""}},
      {"OpenClaw: a line continued in a string, the wider escapes",
       "openclaw",
       kOpenClaw,
       "{note: 'a\\\nb\\x41\\v', /* c */ n: -.5e1,}",
       {"{note: 'a\\\nb\\x41\\v', /* c */ n: -.5e1,"}},
      {"OpenClaw: a leading BOM",
       "openclaw",
       kOpenClaw,
       "\xEF\xBB\xBF{\"theme\": \"x\"}",
       {"\xEF\xBB\xBF{"}},
      // New lines end as the file's own do.
      {"Gemini: CR-only line ends",
       "gemini",
       kGemini,
       "{\r  /* mine */\r  \"theme\": \"x\"\r}\r",
       {"{\r  /* mine */\r  \"theme\": \"x\",\r  \""}},
      {"OpenCode: CR-only line ends",
       "opencode",
       kOpenCode,
       "{\r  /* mine */\r  \"theme\": \"x\",\r}",
       {"{\r  /* mine */\r  \"theme\": \"x\",\r  \""}},
      {"OpenClaw: CR-only line ends",
       "openclaw",
       kOpenClaw,
       "{\r  theme: 'x', /* c */\r}",
       {"{\r  theme: 'x', /* c */\r  \""}},
  };
  for (const auto& c : cases) {
    // All cases run inside one test, so the trace names the case in any failure.
    SCOPED_TRACE(c.name);
    env.write(c.path, c.before);
    // ASSERT returns from the whole test, so one failing apply skips every later case.
    auto applied = apply(c.tool, "k", "m2");
    ASSERT_TRUE(applied) << applied.error();
    const std::string after = file(c.path);
    // Each fragment must appear verbatim; the whole file is printed when one is missing.
    for (const auto& piece : c.kept) EXPECT_NE(after.find(piece), std::string::npos) << after;
    // The legacy defaultModel key must be removed, even when it was the last member or when only
    // legacy keys were present.
    EXPECT_EQ(after.find("defaultModel"), std::string::npos) << after;
    // Only a file whose line ends are all bare CR, with no LF anywhere, is held to gaining no LF;
    // a file with any LF is not checked for this.
    if (c.before.find('\r') != std::string::npos && c.before.find('\n') == std::string::npos) {
      EXPECT_EQ(after.find('\n'), std::string::npos) << after;
    }
    // Reading back through the tool's own dialect shows that the rewritten text is still something
    // that tool accepts, not merely something the writer produced.
    auto read = parse_config_json(after, tool_json_dialect(c.tool));
    ASSERT_TRUE(read) << read.error() << "\n" << after;
    // The two tools named in the condition read the model with the "pv/" prefix, and the others
    // read the bare "m2".
    EXPECT_EQ(
        model_read(c.tool, *read),
        std::string(c.tool) == "opencode" || std::string(c.tool) == "openclaw" ? "pv/m2" : "m2");
  }
}

// Each file is one the tool's reader rejects, or one that cannot be rewritten without loss. Apply
// must fail with a fixed prefix and end with the case's position and reason, and it must leave the
// bytes on disk exactly as written.
TEST_F(ToolDialects, RefusedUnchangedWhereTheToolRefusesIt) {
  const struct {
    const char* tool;
    const char* path;
    std::string before;
    // Lines and columns count from 1, and columns count characters rather than bytes: after "  //
    // 我的" the full-width space is column 8, though it starts at byte 12.
    std::string error;  // the end of the Chinese answer: where and what
  } cases[] = {
      {"gemini", kGemini, "{\n  // sk-user-secret\n  \"theme\": \"x\",\n}",
       "第 3 行第 15 列: 多余的逗号（该工具读取时接受注释，但不接受末尾的逗号）"},
      {"gemini", kGemini, "{\"a\": [1, 2,]}",
       "第 1 行第 12 列: 多余的逗号（该工具读取时接受注释，但不接受末尾的逗号）"},
      {"qwencode", kQwen, "{\"ui\": {\"theme\": \"x\",}}",
       "第 1 行第 21 列: 多余的逗号（该工具读取时接受注释，但不接受末尾的逗号）"},
      // Comments are stripped to blanks JSON knows, but for a full-width
      // space or NBSP; OpenCode and OpenClaw read those.
      {"gemini", kGemini, "{\n  // 我的\u3000设置\n  \"theme\": \"x\"\n}",
       "第 2 行第 8 列: 注释中含有全角空格等特殊空白字符，该工具读取时不接受，请改为普通空格"},
      {"qwencode", kQwen, "/*\u00A0*/ {\"theme\": \"x\"}",
       "第 1 行第 3 列: 注释中含有全角空格等特殊空白字符，该工具读取时不接受，请改为普通空格"},
      {"gemini", kGemini, "\xEF\xBB\xBF{}",
       "第 1 行第 1 列: 开头有字节顺序标记 (BOM)，该工具读取时不接受"},
      {"gemini", kGemini, "{theme: \"x\"}", "第 1 行第 2 列: 此处应为带双引号的键名"},
      {"opencode", kOpenCode, "{'theme': \"x\"}", "第 1 行第 2 列: 此处应为带双引号的键名"},
      {"openclaw", kOpenClaw, "{\n  limit: Infinity,\n}",
       "第 2 行第 10 列: 含有 Infinity 或 NaN，Parvo 改写时无法保留"},
      {"openclaw", kOpenClaw, "{\n  a: '\\uD800',\n}",
       "第 2 行第 7 列: 含有孤立的代理项转义，Parvo 改写时无法保留"},
      {"openclaw", kOpenClaw,
       "{a:\xC2\xA0"
       "1}",
       "第 1 行第 4 列: 含有特殊空白字符，Parvo 改写时无法保留，请改为普通空格"},
      // OpenClaw ends the key at the blank: the key is "agents", not one
      // that Parvo would add another "agents" beside.
      {"openclaw", kOpenClaw, "{\n  agents\u3000: {defaults: {workspace: 'w'}},\n}",
       "第 2 行第 9 列: 含有特殊空白字符，Parvo 改写时无法保留，请改为普通空格"},
      {"openclaw", kOpenClaw, "{a: 1 b: 2}", "第 1 行第 7 列: 缺少逗号或右花括号 }"},
      // A lone CR ends a line comment for OpenClaw and OpenCode, which the
      // editor cannot keep; for Gemini CLI the comment runs on to the end.
      {"openclaw", kOpenClaw, "{\r  // mine\r  theme: 'x'\r}",
       "第 2 行第 3 列: 行注释之后只有回车符 (CR) 换行，Parvo 改写时无法保留"},
      {"opencode", kOpenCode, "{\r  \"theme\": \"x\" // mine\r}",
       "第 2 行第 16 列: 行注释之后只有回车符 (CR) 换行，Parvo 改写时无法保留"},
      {"openclaw", kOpenClaw, "{\n  a: 1, // mine\u2028  b: 2\n}",
       "第 2 行第 9 列: 行注释之后是行分隔符 (U+2028/U+2029)，Parvo 改写时无法保留"},
      {"gemini", kGemini, "{\r  // mine\r  \"theme\": \"x\"\r}",
       "第 4 行第 2 列: 内容不完整（缺少右花括号 }）"},
  };
  for (const auto& c : cases) {
    // The cases have no names, so the trace shows the tool and the input text.
    SCOPED_TRACE(std::string(c.tool) + ": " + c.before);
    env.write(c.path, c.before);
    auto applied = apply(c.tool, "k", "m2");
    // A success would leave no error to inspect, so the case stops here.
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().starts_with("解析 JSON 失败 (")) << applied.error();
    EXPECT_TRUE(applied.error().ends_with(c.error)) << applied.error();
    // The first case puts a key-like string inside a comment; the message must not echo it back.
    EXPECT_EQ(applied.error().find("secret"), std::string::npos) << applied.error();
    // The file must be byte-identical to what was written, so a refused apply leaves nothing
    // half-edited.
    EXPECT_EQ(file(c.path), c.before);
  }
}

}  // namespace
}  // namespace parvo::testing
