// Documents nested far deeper than any configuration are refused by every
// reader before a recursive walk (masking, merging, printing, yaml-cpp's own
// parser) can run out of stack; the Windows suite runs with the 1 MiB main
// thread stack of the program.
#include <gtest/gtest.h>

#include <string>

#include "config/config_model.hpp"
#include "config/json/json_file.hpp"
#include "config/toml/toml_document.hpp"
#include "config/writer_fixture.hpp"
#include "config/yaml/yaml_file.hpp"
#include "config/yaml/yaml_load.hpp"
#include "core/json_parse.hpp"
#include "core/nesting.hpp"

namespace parvo::testing {
namespace {

// Concatenates n copies of s, reserving the full size first; every caller here passes a positive
// n.
std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// {"a":{"a":...1...}} and [[...]]
std::string json_objects(int levels) {
  // json_objects(2) gives {"a":{"a":1}}: five opening characters and one closing brace per level.
  return repeat("{\"a\":", levels) + "1" + repeat("}", levels);
}
// json_arrays(2) gives [[]], so the depth equals levels.
std::string json_arrays(int levels) {
  return repeat("[", levels) + repeat("]", levels);
}

using DeepFiles = WriterTest;

// Both depths lie far past the limit; the roles reader, a full apply and the model lookup must
// each refuse with the nesting message, and the file must stay byte for byte.
TEST_F(DeepFiles, ClaudeSettingsAtTheIssueSizesAreRefusedNotFollowed) {
  for (int levels : {4000, 12000}) {
    for (const auto& text : {json_arrays(levels), json_objects(levels)}) {
      env.write(".claude/settings.json", text);
      auto roles = get_claude_roles();
      ASSERT_FALSE(roles) << levels;
      EXPECT_NE(roles.error().find("嵌套超过 512 层"), std::string::npos) << roles.error();
      auto applied = apply("claude");
      ASSERT_FALSE(applied) << levels;
      EXPECT_TRUE(applied.error().starts_with("解析 JSON 失败 (")) << applied.error();
      EXPECT_NE(applied.error().find("嵌套超过 512 层"), std::string::npos) << applied.error();
      EXPECT_EQ(file(".claude/settings.json"), text);
      EXPECT_EQ(model_in_config("claude", text), std::nullopt);
    }
  }
}

// Exactly kMaxNesting levels is accepted: apply adds its env key at the top and writes the deep
// branch back.
TEST_F(DeepFiles, NestingUpToTheLimitStillReadsAndWrites) {
  const std::string text = json_objects(kMaxNesting);
  env.write(".claude/settings.json", text);
  ASSERT_TRUE(get_claude_roles());
  ASSERT_TRUE(apply("claude"));
  auto back = parse_json(file(".claude/settings.json"));
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(back->contains("a") && back->contains("env"));

  // One level over fails: with five characters per level the first refused brace stands at column
  // 5 × kMaxNesting + 1, which is 2561 for the 512 the message names.
  auto over = parse_json(json_objects(kMaxNesting + 1));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            "第 1 行第 " + std::to_string(5 * kMaxNesting + 1) + " 列: 嵌套超过 512 层");
}

// Ten thousand brackets inside a string value do not count, so the document parses and the value
// comes back unchanged.
TEST_F(DeepFiles, DeepBracketsInsideStringsDoNotCount) {
  const std::string text = "{\"a\": \"" + repeat("[{", 5000) + "\"}";
  auto value = parse_json(text);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ((*value)["a"], repeat("[{", 5000));
}

TEST_F(DeepFiles, DeepYamlIsRefusedBeforeYamlCppParsesIt) {
  // Three shapes past the limit: 12000 flow brackets, 4000 keys each indented one space deeper
  // than the last, and 12000 dashes opening nested sequences.
  const std::string flow = "model:\n  default: " + repeat("[", 12000) + repeat("]", 12000) + "\n";
  std::string block;
  for (int i = 0; i < 4000; ++i) block += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
  const std::string dashes = repeat("- ", 12000) + "x\n";
  for (const auto& text : {flow, block, dashes}) {
    auto loaded = load_yaml(text);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("嵌套超过 512 层"), std::string::npos) << loaded.error();
    env.write(".aider.conf.yml", text);
    auto applied = apply("aider");
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().starts_with("解析 YAML 失败 (")) << applied.error();
    EXPECT_EQ(file(".aider.conf.yml"), text);
    EXPECT_EQ(model_in_config("hermes", text), std::nullopt);
  }
}

TEST_F(DeepFiles, YamlNestedWithinTheLimitAndDeepTextAreRead) {
  // yaml-cpp stops at 500 levels on its own.
  const int levels = 400;
  // 400 flow levels stays under both this limit and yaml-cpp's own, so it loads.
  auto flow = load_yaml("k: " + repeat("[", levels) + repeat("]", levels));
  EXPECT_TRUE(flow) << flow.error();
  // Indented text in a block scalar and in quotes is no nesting.
  std::string literal = "model:\n  default: m\nnotes: |\n";
  // Block scalar lines indented up to 2999 spaces and 6000 quoted brackets add no depth; the model
  // still reads as m.
  for (int i = 1; i < 3000; ++i) literal += std::string(static_cast<std::size_t>(i), ' ') + "x\n";
  literal += "quoted: \"" + repeat("[{", 3000) + "\"\n";
  EXPECT_EQ(model_in_config("hermes", literal), "m");
}

TEST_F(DeepFiles, DeepTomlIsRefused) {
  const std::string dotted = "k" + repeat(".k", 12000) + " = 1\n";
  const std::string header = "[k" + repeat(".k", 12000) + "]\n";
  const std::string arrays = "k = " + repeat("[", 12000) + repeat("]", 12000) + "\n";
  const std::string inline_tables = "k = " + repeat("{k = ", 4000) + "1" + repeat("}", 4000) + "\n";
  // A 301-part header and a 301-part dotted key under it reach 602 levels together, though each
  // alone is under 512.
  const std::string mixed = "[" + repeat("t.", 300) + "t]\nv" + repeat(".v", 300) + " = 1\n";
  for (const auto& text : {dotted, header, arrays, inline_tables, mixed}) {
    auto doc = toml::Document::parse(text);
    ASSERT_FALSE(doc) << text.substr(0, 40);
    EXPECT_NE(doc.error().find("嵌套超过 512 层"), std::string::npos) << doc.error();
    env.write(".zeroclaw/config.toml", text);
    auto applied = apply("zeroclaw");
    ASSERT_FALSE(applied);
    EXPECT_EQ(file(".zeroclaw/config.toml"), text);
  }
  // With a 101-part key the sum is 402, under the limit, so the same header parses.
  EXPECT_TRUE(
      toml::Document::parse("[" + repeat("t.", 300) + "t]\nv" + repeat(".v", 100) + " = 1\n"));
}

}  // namespace
}  // namespace parvo::testing
