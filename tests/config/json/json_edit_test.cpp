/*
 * Tests how JSON config files are edited: merging a patch or applying an edit function, keeping
 * comments and layout in commented files, writing files without comments as sorted pretty JSON,
 * reporting serialization errors, handling a byte order mark, and setting one top-level member in
 * place. Commented files are edited as text, so each case compares exact bytes after the edit, not
 * only parsed values. `set_top_level_json` and the `json::TopLevel` scanner work on raw text, and
 * the tests check that strings, comments and nested values never mislead them and that a file
 * already holding the value is not rewritten.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/json/edit.hpp"
#include "config/json/json_file.hpp"
#include "support/test_env.hpp"

namespace parvo {
namespace {

using testing::read_bytes;
using testing::TestEnv;

// Dialect for commented config files: comments and trailing commas are accepted, a byte order mark
// is not.
constexpr json::Dialect kCommented{.bom = false, .comments = true, .trailing_commas = true};

// A commented file keeps every byte but the values that change.
TEST(JsonCommentedEdit, ChangesOnlyTheValuesItOwns) {
  struct Case {
    const char* name;
    std::string before;
    Json patch;
    std::string after;
  };
  // The new member copies its neighbours' indentation, and a comma is placed before any comment
  // that follows the old last member, not after it.
  const Case cases[] = {
      {"value replaced in place, new key after the last",
       "{\n"
       "    // my model\n"
       "    \"model\": \"old\", // chosen by hand\n"
       "\n"
       "    \"theme\": \"dark\" /* keep */\n"
       "}\n",
       {{"model", "new"}, {"zz", 1}},
       "{\n"
       "    // my model\n"
       "    \"model\": \"new\", // chosen by hand\n"
       "\n"
       "    \"theme\": \"dark\", /* keep */\n"
       "    \"zz\": 1\n"
       "}\n"},
      {"nested object merged member by member, trailing commas kept",
       "{\n"
       "\t\"security\": {\n"
       "\t\t// auth\n"
       "\t\t\"auth\": {\"selectedType\": \"oauth\",},\n"
       "\t},\n"
       "}",
       {{"security", {{"auth", {{"selectedType", "gemini-api-key"}}}}}, {"model", {{"name", "m"}}}},
       "{\n"
       "\t\"security\": {\n"
       "\t\t// auth\n"
       "\t\t\"auth\": {\"selectedType\": \"gemini-api-key\",},\n"
       "\t},\n"
       "\t\"model\": {\n"
       "\t\t\"name\": \"m\"\n"
       "\t},\n"
       "}"},
      {"a line comment after the last member stays on its line",
       "{\r\n  \"a\": 1 // one\r\n}\r\n",
       {{"b", {{"c", true}}}},
       "{\r\n  \"a\": 1, // one\r\n  \"b\": {\r\n    \"c\": true\r\n  }\r\n}\r\n"},
      {"an empty object gets its first member",
       "// settings\n{\n  \"ui\": {}\n}",
       {{"ui", {{"x", "y"}}}},
       "// settings\n{\n  \"ui\": {\n    \"x\": \"y\"\n  }\n}"},
      {"a value that is not an object is replaced whole",
       "{\n  \"env\": \"text\", // was a string\n  \"n\": 1.50\n}",
       {{"env", {{"K", "v"}}}},
       "{\n  \"env\": {\n    \"K\": \"v\"\n  }, // was a string\n  \"n\": 1.50\n}"},
      {"of a repeated key the last is edited",
       "{\n  \"m\": \"a\", // first\n  \"m\": \"b\"\n}",
       {{"m", "c"}},
       "{\n  \"m\": \"a\", // first\n  \"m\": \"c\"\n}"},
      {"an unchanged value is not touched",
       "{ /* c */ \"a\": {\"b\": \"\\u0078\", \"n\": 1.0e0} }",
       {{"a", {{"b", "x"}}}},
       "{ /* c */ \"a\": {\"b\": \"\\u0078\", \"n\": 1.0e0} }"},
  };
  // A fresh TestEnv per case, so each case starts from its own file.
  for (const auto& c : cases) {
    TestEnv env;
    const auto file = env.write("s.json", c.before);
    ASSERT_TRUE(merge_json_file(file, c.patch, kCommented)) << c.name;
    EXPECT_EQ(read_bytes(file), c.after) << c.name;
  }
}

TEST(JsonCommentedEdit, RemovedKeysGoWithTheirCommas) {
  struct Case {
    std::string before, after;
  };
  // Each removed member takes its own comma with it. A comment that followed it is kept on a line
  // of its own. A trailing comma stays only when a member before it still ends with one, as in the
  // last case.
  const Case cases[] = {
      {"{\n  // a\n  \"old\": 1,\n  \"keep\": 2\n}", "{\n  // a\n  \"keep\": 2\n}"},
      {"{\n  \"keep\": 2,\n  \"old\": 1 // gone\n}", "{\n  \"keep\": 2\n  // gone\n}"},
      {"{\n  \"keep\": 2, // k\n  \"old\": 1,\n  \"old2\": 3\n}", "{\n  \"keep\": 2 // k\n}"},
      {"{\n  \"keep\": 2, // k\n  \"old\": 1,\n}", "{\n  \"keep\": 2, // k\n}"},
  };
  for (const auto& c : cases) {
    TestEnv env;
    const auto file = env.write("s.json", c.before);
    ASSERT_TRUE(edit_json_file(
        file, true,
        [](Json& o) -> Result<void> {
          o.erase("old");
          o.erase("old2");
          return {};
        },
        kCommented))
        << c.before;
    EXPECT_EQ(read_bytes(file), c.after) << c.before;
  }
}

// Removing members and adding others in one edit: the edits that meet at
// one place compose, and no comment is lost, even when no member stays.
TEST(JsonCommentedEdit, RemovalsAndAdditionsTogetherKeepEveryComment) {
  struct Case {
    const char* name;
    std::string before, after;
  };
  // When no member stays, the new member is written first and the comments of the removed members
  // follow it before the closing brace.
  const Case cases[] = {
      {"the last member goes after one that stays", "{\n  // mine\n  \"keep\": 1,\n  \"old\": 2\n}",
       "{\n  // mine\n  \"keep\": 1,\n  \"new\": 3\n}"},
      {"the same with a comment after the comma", "{\n  \"keep\": 1, // k\n  \"old\": 2 // o\n}",
       "{\n  \"keep\": 1, // k\n  \"new\": 3\n  // o\n}"},
      {"only removed members, comments between them",
       "{\n  // only old keys\n  \"old\": 1, // why\n  /* between */\n  \"old2\": 2\n}",
       "{\n  \"new\": 3\n  // only old keys\n  // why\n  /* between */\n}"},
      {"only removed members on the line of the brace", "{/* c */ \"old\": 1}",
       "{\n  \"new\": 3\n/* c */ }"},
  };
  for (const auto& c : cases) {
    TestEnv env;
    const auto file = env.write("s.json", c.before);
    auto edited = edit_json_file(
        file, true,
        [](Json& o) -> Result<void> {
          o.erase("old");
          o.erase("old2");
          o["new"] = 3;
          return {};
        },
        kCommented);
    ASSERT_TRUE(edited) << c.name << ": " << edited.error();
    EXPECT_EQ(read_bytes(file), c.after) << c.name;
  }
}

// Without comments the whole file is written anew: keys sorted, trailing commas dropped, two-space
// indent, one element per line.
TEST(JsonCommentedEdit, FileWithoutCommentsIsWrittenSorted) {
  TestEnv env;
  const auto file = env.write("s.json", "{\"z\": 1, \"a\": [1,],}");
  ASSERT_TRUE(merge_json_file(file, {{"m", "x"}}, kCommented));
  EXPECT_EQ(read_bytes(file), "{\n  \"a\": [\n    1\n  ],\n  \"m\": \"x\",\n  \"z\": 1\n}");
}

TEST(JsonWrite, AValueThatCannotBeWrittenIsSaidInChinese) {
  // The byte 0xFF is not valid UTF-8, so serializing fails with the same Chinese message through
  // `pretty_json` and through the comment-keeping `json::rewrite`.
  const Json bad = {{"model", "m\xFF"}};
  EXPECT_EQ(pretty_json(bad).error(), "序列化失败: 含有无效的 UTF-8 文本");
  const std::string text = "{\n  // c\n  \"a\": 1\n}";
  // Here only the added member is invalid; the member already in the text serializes without
  // error.
  EXPECT_EQ(json::rewrite(text, 0, {{"a", 1}}, {{"a", 1}, {"model", "m\xFF"}}).error(),
            "序列化失败: 含有无效的 UTF-8 文本");
}

TEST(JsonBom, KeptWhereTheToolAcceptsIt) {
  TestEnv env;
  const auto file = env.write("s.json", "\xEF\xBB\xBF{\"a\": 1}");
  // A dialect that allows a byte order mark keeps it at the start of the rewritten file.
  ASSERT_TRUE(merge_json_file(file, {{"b", 2}}, {.bom = true, .comments = false}));
  EXPECT_EQ(read_bytes(file), "\xEF\xBB\xBF{\n  \"a\": 1,\n  \"b\": 2\n}");
  // Refused, and kept, where it does not.
  auto refused = merge_json_file(file, {{"c", 3}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("第 1 行第 1 列: 开头有字节顺序标记"), std::string::npos);
  EXPECT_EQ(read_bytes(file), "\xEF\xBB\xBF{\n  \"a\": 1,\n  \"b\": 2\n}");
}

TEST(JsonTopLevelSet, EditsInPlaceAndLeavesAFileThatHoldsTheValue) {
  struct Case {
    std::string before, after;  // after empty: not written at all
  };
  // A compact file is edited in place with no spacing added. A key inside an array is not top
  // level, so a new member is appended. Empty or blank files get a new object, and files already
  // holding true are left alone.
  const Case cases[] = {
      {"{\"projects\":{\"a\":{}},\"hasCompletedOnboarding\":false}",
       "{\"projects\":{\"a\":{}},\"hasCompletedOnboarding\":true}"},
      {"{\n  \"z\": [1, {\"hasCompletedOnboarding\": false}],\n  \"numStartups\": 3\n}",
       "{\n  \"z\": [1, {\"hasCompletedOnboarding\": false}],\n  \"numStartups\": 3,\n"
       "  \"hasCompletedOnboarding\": true\n}"},
      {"{}", "{\n  \"hasCompletedOnboarding\": true\n}"},
      {"  ", "{\n  \"hasCompletedOnboarding\": true\n}"},
      {"\xEF\xBB\xBF{\"hasCompletedOnboarding\": true, \"x\": 1.10}", ""},
      {"{\"hasCompletedOnboarding\" : true}", ""},
      // Claude Code reads a lone surrogate (half an emoji cut off in its
      // history): it stays as it was.
      {"{\"history\": [\"\\ud83d\"]}",
       "{\"history\": [\"\\ud83d\"],\n  \"hasCompletedOnboarding\": true}"},
  };
  for (const auto& c : cases) {
    TestEnv env;
    const auto file = env.write(".claude.json", c.before);
    // Recorded to prove that a no-op leaves the modification time unchanged.
    const auto before = std::filesystem::last_write_time(file);
    ASSERT_TRUE(set_top_level_json(file, "hasCompletedOnboarding", true, {.bom = true}))
        << c.before;
    EXPECT_EQ(read_bytes(file), c.after.empty() ? c.before : c.after) << c.before;
    if (c.after.empty()) {
      EXPECT_EQ(std::filesystem::last_write_time(file), before);
    }
  }
  // A top level that is not an object, a trailing comma the dialect forbids, and truncated text
  // each fail without touching the file.
  for (const std::string broken : {"[1]", "{\"a\": 1,}", "{\"a\""}) {
    TestEnv env;
    const auto file = env.write(".claude.json", broken);
    EXPECT_FALSE(set_top_level_json(file, "hasCompletedOnboarding", true, {.bom = true}));
    EXPECT_EQ(read_bytes(file), broken);
  }
}

// The top level is found by passing over the values: quotes after runs of
// backslashes, brackets and quotes inside strings and comments, and the
// key itself inside a string must not mislead it.
TEST(JsonTopLevelSet, FindsTheMemberPastAnyValue) {
  const std::string cases[] = {
      R"({"a": "x\\", "hasCompletedOnboarding": false, "b": 1})",
      R"({"a": "say \"hi\" \\\" [{", "hasCompletedOnboarding": false})",
      R"({"a": "\"hasCompletedOnboarding\": true", "b": ["]", {"}": "{"}]})",
      R"({"a": {"hasCompletedOnboarding": true}, "b": [[], [[1]], {}]})",
      R"({"a": [1, /* ] } " */ 2], // "hasCompletedOnboarding": true
  "hasCompletedOnboarding": false})",
      R"({"a": "\\\\\\\\", "hasCompletedOnboarding": null, "z": "tail"})",
  };
  for (const auto& text : cases) {
    auto before = parse_config_json(text, kCommented);
    ASSERT_TRUE(before) << text << ": " << before.error();
    // Every case must first not hold true at the top level, so the edit below is a real change.
    EXPECT_FALSE(json::TopLevel(text, 0).holds("hasCompletedOnboarding", true)) << text;
    auto edited = json::set_top_level(text, 0, "hasCompletedOnboarding", true);
    // Both the result and the optional text inside it must be set, meaning a new text was
    // produced.
    ASSERT_TRUE(edited && *edited) << text;
    auto after = parse_config_json(**edited, kCommented);
    ASSERT_TRUE(after) << **edited << ": " << after.error();
    Json want = *before;
    want["hasCompletedOnboarding"] = true;
    // Compares parsed values, which proves that only the one top-level member changed.
    EXPECT_EQ(*after, want) << **edited;
    EXPECT_TRUE(json::TopLevel(**edited, 0).holds("hasCompletedOnboarding", true)) << **edited;
  }

  // A text of megabytes is written anew around the one value.
  const std::string big(5u << 20, 'x');
  const std::string text = "{\"big\": \"" + big + "\", \"hasCompletedOnboarding\": false}";
  auto edited = json::set_top_level(text, 0, "hasCompletedOnboarding", true);
  ASSERT_TRUE(edited && *edited);
  // EXPECT_TRUE on `==` is used instead of EXPECT_EQ, which would print both megabyte texts on
  // failure.
  EXPECT_TRUE(**edited == "{\"big\": \"" + big + "\", \"hasCompletedOnboarding\": true}");
}

}  // namespace
}  // namespace parvo
