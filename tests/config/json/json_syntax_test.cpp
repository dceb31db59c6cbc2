/*
 * Tests the JSON syntax checker and the config reader built on it. `check` returns either an error
 * or a result whose `unkept` may mark a position. `describe` turns such a position into a
 * line-and-column message, and `parse_config_json` must fail with exactly the message `describe`
 * gives. Each test walks a table of inputs under the Dialect constants, so a new case needs only a
 * new row. Columns count characters rather than bytes, and a line may end in LF, CRLF or a lone
 * CR.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/json/json_file.hpp"
#include "config/json/syntax.hpp"
#include "core/json_parse.hpp"

namespace parvo::json {
namespace {

// Every flag is left at its default; the cases below show it rejecting a BOM, comments and
// trailing commas.
constexpr Dialect kStrict{};
constexpr Dialect kBomOk{.bom = true, .comments = false};
// Comments and trailing commas are on but a BOM is not, so the BOM case under it fails exactly as
// under kStrict.
constexpr Dialect kCommented{.bom = false, .comments = true, .trailing_commas = true};
// Comments only: the cases below reject a trailing comma under it, and a comment may leave behind
// only what strict JSON takes as a blank.
constexpr Dialect kCommentsOnly{.comments = true};
// Only `json5` is set, yet the JSON5 cases below accept comments and trailing commas under it as
// well as bare keys, single quotes and hex numbers.
constexpr Dialect kJson5{.json5 = true};

// None of the expected messages repeats any of the input, so a value from a broken file never
// reaches the message.
TEST(JsonSyntax, ErrorsSayLineColumnAndKindNeverTheText) {
  struct Case {
    std::string text;
    Dialect dialect;
    std::string error;
  };
  // Columns are 1-based within the line: in {"a": 1,} the stray comma is the 8th character, hence
  // column 8. In 01 the 0 is read as a whole number and the 1 is unexpected, so the message is the
  // missing-comma one at column 8.
  const Case cases[] = {
      {"{\n  \"k\": \"sk-secret-1234567890\"\n  \"b\": 1\n}", kStrict,
       "第 3 行第 3 列: 缺少逗号或右花括号 }"},
      {"{\"a\": 1,}", kStrict, "第 1 行第 8 列: 多余的逗号"},
      {"[1, 2,]", kStrict, "第 1 行第 6 列: 多余的逗号"},
      {"{\n  // 注释\n  \"a\": 1\n}", kStrict, "第 2 行第 3 列: 含有注释，该工具读取时不接受注释"},
      {"\xEF\xBB\xBF{}", kStrict, "第 1 行第 1 列: 开头有字节顺序标记 (BOM)，该工具读取时不接受"},
      {"\xEF\xBB\xBF{}", kCommented,
       "第 1 行第 1 列: 开头有字节顺序标记 (BOM)，该工具读取时不接受"},
      {"{\"键\": sk-secret}", kStrict, "第 1 行第 7 列: 无法识别的内容（应为一个值）"},
      {"{\"a\" 1}", kStrict, "第 1 行第 6 列: 键名之后缺少冒号"},
      {"{a: 1}", kStrict, "第 1 行第 2 列: 此处应为带双引号的键名"},
      {"{\"a\": \"sk-abc", kStrict, "第 1 行第 7 列: 字符串没有结束（缺少右引号）"},
      {"{\"a\": \"x\\q\"}", kStrict, "第 1 行第 9 列: 无效的转义序列"},
      {"{\"a\": \"\\ud80\"}", kStrict, "第 1 行第 8 列: 无效的 \\u 转义"},
      {"{\"a\": 01}", kStrict, "第 1 行第 8 列: 缺少逗号或右花括号 }"},
      {"{\"a\": -}", kStrict, "第 1 行第 7 列: 数字格式错误"},
      {"{\"a\": 1} x", kStrict, "第 1 行第 10 列: 值之后还有多余的内容"},
      {"{\"a\": [1", kStrict, "第 1 行第 9 列: 内容不完整（缺少右方括号 ]）"},
      {"{\"a\": 1 /* open", kCommented, "第 1 行第 9 列: 注释没有结束（缺少 */）"},
      {"{\"a\": 1 / 2}", kCommented, "第 1 行第 9 列: 无法识别的字符"},
      // Stripped, then parsed strictly: what strict JSON takes as a blank is
      // all that a comment may leave behind.
      {"{\n  // 模型\u3000设置\n  \"a\": 1\n}", kCommentsOnly,
       "第 2 行第 8 列: 注释中含有全角空格等特殊空白字符，该工具读取时不接受，请改为普通空格"},
      {"{/* a\u00A0b */}", kCommentsOnly,
       "第 1 行第 6 列: 注释中含有全角空格等特殊空白字符，该工具读取时不接受，请改为普通空格"},
      {"{} // \v", kCommentsOnly,
       "第 1 行第 7 列: 注释中含有全角空格等特殊空白字符，该工具读取时不接受，请改为普通空格"},
      {"{\"a\": ,}", kCommented, "第 1 行第 7 列: 此处应为一个值"},
      {"{\"a\": [1,,]}", kCommented, "第 1 行第 10 列: 此处应为一个值"},
  };
  // The low-level pair and the reader the writers call must agree to the letter.
  for (const auto& c : cases) {
    auto checked = check(c.text, c.dialect);
    ASSERT_FALSE(checked) << c.text;
    EXPECT_EQ(describe(c.text, checked.error()), c.error) << c.text;
    // The reader that the writers use says the same.
    auto parsed = parse_config_json(c.text, c.dialect);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// Every tool's reader takes a lone surrogate escape, so the file is sound;
// only a value cannot hold it, and the writers say where.
TEST(JsonSyntax, ALoneSurrogateIsReadButNotHeld) {
  for (const Dialect d : {kStrict, kBomOk, kCommentsOnly, kCommented, kJson5}) {
    for (const std::string text : {"{\"a\": \"\\ud83d\"}", "{\"a\": \"\\uDC00\\ud83d\"}",
                                   "{\"a\": \"x\\ud83dy\"}", "{\"a\": \"\\ud83d\\u0041\"}"}) {
      SCOPED_TRACE(text);
      auto checked = check(text, d);
      ASSERT_TRUE(checked) << describe(text, checked.error());
      ASSERT_TRUE(checked->unkept);
      EXPECT_EQ(describe(text, *checked->unkept),
                "第 1 行第 " + std::to_string(text.find('\\') + 1) +
                    " 列: 含有孤立的代理项转义，Parvo 改写时无法保留");
      auto parsed = parse_config_json(text, d);
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), describe(text, *checked->unkept));
    }
  }
  // A high surrogate followed by a low one forms a valid pair, so nothing is marked unkept.
  auto pair = check("{\"a\": \"\\ud83d\\ude00\"}", kStrict);
  ASSERT_TRUE(pair);
  EXPECT_FALSE(pair->unkept);
}

// Strings are passed several bytes at a time: what is wrong in one is found
// at its place wherever it falls, and what is right is taken.
TEST(JsonSyntax, InsideLongStringsWhereverItFalls) {
  // Shifts each fault across 18 offsets. The string content starts at column 8, after the 7
  // characters of {"k": ", so the column is 8 + pad. An unterminated string is reported at its
  // opening quote, column 7, whatever the padding.
  for (std::size_t pad = 0; pad <= 17; ++pad) {
    const std::string head = "{\"k\": \"" + std::string(pad, 'a');
    const std::string column = std::to_string(8 + pad);
    const struct {
      std::string text, error;
    } wrong[] = {
        {head + "\x01\"}", "第 1 行第 " + column + " 列: 字符串中有未转义的控制字符"},
        {head + "\n\"}", "第 1 行第 " + column + " 列: 字符串中有未转义的控制字符"},
        {head + "\\q\"}", "第 1 行第 " + column + " 列: 无效的转义序列"},
        {head + "\\\"}", "第 1 行第 7 列: 字符串没有结束（缺少右引号）"},
        {head + "\\", "第 1 行第 7 列: 字符串没有结束（缺少右引号）"},
        {head, "第 1 行第 7 列: 字符串没有结束（缺少右引号）"},
    };
    for (const auto& c : wrong) {
      auto checked = check(c.text, kStrict);
      ASSERT_FALSE(checked) << c.text;
      EXPECT_EQ(describe(c.text, checked.error()), c.error) << c.text;
    }
    for (const std::string tail :
         {"\"}", "\\\"\\\\\"}", "名字\\u00e9\"}", "\xF0\x9F\x98\x80 and more after it\"}"}) {
      const std::string text = head + tail;
      auto parsed = parse_config_json(text, kStrict);
      ASSERT_TRUE(parsed) << text << ": " << parsed.error();
      EXPECT_EQ(*parsed, Json::parse(text)) << text;
    }
  }
}

// An empty `value` marks an input the dialect must reject.
TEST(JsonSyntax, WhatEachDialectAccepts) {
  struct Case {
    std::string text;
    Dialect dialect;
    std::string value;  // strict JSON of the value read
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{\"a\": 1}", kBomOk, R"({"a":1})"},
      {"{\n  // line\n  \"a\": [1, 2,], /* block, with \"quotes\" and } */\n  \"b\": \"//x\",\n}",
       kCommented, R"({"a":[1,2],"b":"//x"})"},
      {"{\"a\": \"/* not a comment */\", \"b\": \"a,}\"}", kCommented,
       R"({"a":"/* not a comment */","b":"a,}"})"},
      {"// only a comment before\n{}", kCommented, "{}"},
      {"{\"a\": 1 // no line break at the end", kCommented, ""},
      {"{/* c */ \"a\": [1] // d\n}", kCommentsOnly, R"({"a":[1]})"},
      {"{/* 全角\u3000, NBSP\u00A0 */ \"a\": 1 // \u2028\f\n}", kCommented, R"({"a":1})"},
      {"{/* 说明：\t中文\r */ \"a\": 1}", kCommentsOnly, R"({"a":1})"},
      {"{\"a\": [1,]}", kCommentsOnly, ""},
      {"{\"a\": 1,}", kCommentsOnly, ""},
      // JSON5, in every form that is held as a value.
      {"{a: 1, $b_2: 'x', 'c d': \"e\", \\u0066: 2,}", kJson5,
       R"({"a":1,"$b_2":"x","c d":"e","f":2})"},
      {"{a: 0x1f, b: -0XFF, c: .5, d: 5., e: +1, f: -.5}", kJson5,
       R"({"a":31,"b":-255,"c":0.5,"d":5,"e":1,"f":-0.5})"},
      {"{a: 'it\\'s \"q\"', b: 'x\\x41\\v\\0', c: 'one\\\ntwo', d: '\\q\ttab'}", kJson5,
       R"({"a":"it's \"q\"","b":"xA\u000b\u0000","c":"onetwo","d":"q\ttab"})"},
      {"{模型: 'x', \u00e9_2: 1}", kJson5, R"({"模型":"x","é_2":1})"},
      {"// c\n[1, {true: null, null: false},] /* d */", kJson5,
       R"([1,{"true":null,"null":false}])"},
      {"{a: 'x\ny'}", kJson5, ""},
      {"{a: 01}", kJson5, ""},
      {"{a: '\\1'}", kJson5, ""},
      {"{1a: 1}", kJson5, ""},
      {"{a: 1}", kCommented, ""},
  };
  // The comparison is on values, so key order and spacing in `value` do not matter.
  for (const auto& c : cases) {
    auto parsed = parse_config_json(c.text, c.dialect);
    if (c.value.empty()) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, Json::parse(c.value)) << c.text;
  }
}

// Each failing input must yield a message that starts with the line prefix and contains neither
// the input's text nor the underlying parser's "last read" wording.
TEST(JsonSyntax, StrictParserErrorsQuoteNoText) {
  // The parser's own message quotes what it last read; ours never does.
  for (const std::string text :
       {"{\"apiKey\": sk-live-abcdef123456}", "{\"apiKey\": \"sk-live-\x01\"}",
        "{\"sk-live-abcdef\" 1}", "{\"a\": tru}"}) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().find("sk-live"), std::string::npos) << parsed.error();
    EXPECT_EQ(parsed.error().find("last read"), std::string::npos) << parsed.error();
    EXPECT_TRUE(parsed.error().starts_with("第 1 行第 ")) << parsed.error();
  }
}

// The two CJK characters take six UTF-8 bytes. Counting characters puts x at column 8, where
// counting bytes would give 12.
TEST(JsonSyntax, ColumnsCountCharacters) {
  const std::string text = "{\"名字\": x}";
  auto checked = check(text, kStrict);
  ASSERT_FALSE(checked);
  EXPECT_EQ(describe(text, checked.error()), "第 1 行第 8 列: 无法识别的内容（应为一个值）");
}

TEST(JsonSyntax, LinesEndAtLfCrlfOrALoneCr) {
  const std::pair<std::string, const char*> cases[] = {
      {"{\n\"a\": 1,\n\"b\" 2}", "第 3 行第 5 列"},
      {"{\r\n\"a\": 1,\r\n\"b\" 2}", "第 3 行第 5 列"},
      {"{\r\"a\": 1,\r\"b\" 2}", "第 3 行第 5 列"},
      {"{\r\r\n\"b\" 2}", "第 3 行第 5 列"},
  };
  for (const auto& [text, where] : cases) {
    auto checked = check(text, kStrict);
    ASSERT_FALSE(checked) << text;
    EXPECT_EQ(describe(text, checked.error()), std::string(where) + ": 键名之后缺少冒号") << text;
  }
}

}  // namespace
}  // namespace parvo::json
