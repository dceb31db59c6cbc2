/*
 * Tests the checks apply makes before any writer runs, and how it cleans the key, model, route and
 * base that it passes on to the writer.
 */
#include <gtest/gtest.h>

#include "config/writer_fixture.hpp"

namespace parvo::testing {
namespace {

using ApplyToolProfile = WriterTest;

// The cases show the order of the checks: a blank key is reported before a blank model, and the
// official route before an unknown tool; tool names are case-sensitive. A full-width space counts
// as blank, DEL counts as a control character, and the leading dash is looked for after trimming
// and after any "vendor/" prefix.
TEST_F(ApplyToolProfile, ChecksComeInOrderAndWriteNothing) {
  const struct {
    std::string tool, key, model;
    std::optional<std::string> route;
    std::string error;
  } cases[] = {
      {"claude", " \t", "", std::nullopt, "密钥不能为空"},
      {"claude", "k", "\u3000 ", std::nullopt, "模型不能为空"},
      {"claude", "sk-a\nb", "m", std::nullopt, "密钥不能包含换行或控制字符"},
      {"claude", "sk-a\x7f", "m", std::nullopt, "密钥不能包含换行或控制字符"},
      {"aider", "k", "gpt\n- evil: 1", std::nullopt, "模型不能包含换行或控制字符"},
      {"opencode", "k", "m", "official", "该工具没有官方接口"},
      {"claudedesktop", "k", "claude-x", "official", "该工具没有官方接口"},
      {"nosuchtool", "k", "m", "official", "该工具没有官方接口"},
      {"cursor", "k", "m", std::nullopt, "不支持的工具"},
      {"Claude", "k", "m", "relay", "不支持的工具"},
      {"openclaw", "k", "vendor/", std::nullopt, "模型名称无效: vendor/"},
      {"opencode", "k", "vendor/", std::nullopt, "模型名称无效: vendor/"},
      // A model that a command line would read as an option.
      {"codebuddy", "k", "--dangerously-skip-permissions", std::nullopt, "模型名称不能以 - 开头"},
      {"hermes", "k", " --help", std::nullopt, "模型名称不能以 - 开头"},
      {"hermes", "k", "vendor/--help", std::nullopt, "模型名称不能以 - 开头"},
      {"openclaw", "k", "relay/-x", std::nullopt, "模型名称不能以 - 开头"},
  };
  for (const auto& c : cases) {
    auto r = apply(c.tool, c.key, c.model, c.route);
    ASSERT_FALSE(r) << c.tool << " " << c.error;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_TRUE(files().empty()) << c.error;
  }
}

TEST_F(ApplyToolProfile, TrimsKeyAndModelAndPicksTheEndpoint) {
  // The key (including a no-break space), the model and the base are trimmed, and the base also
  // loses its trailing slash.
  ASSERT_TRUE(apply("deepseekharness", "  sk-1 \u00a0", "\tgpt-5.5 ", std::nullopt,
                    " https://api.korvel.example/v1/ "));
  EXPECT_EQ(file(".deepseek-harness/config.json"),
            "{\n  \"apiKey\": \"sk-1\",\n  \"baseUrl\": \"https://api.korvel.example/v1\",\n"
            "  \"model\": \"gpt-5.5\",\n  \"provider\": \"openai-compatible\"\n}");
  // "Official" with a capital letter is a relay route; an unknown base is the first endpoint.
  ASSERT_TRUE(apply("deepseekharness", "k", "m", "Official", "https://elsewhere.example/v1"));
  EXPECT_NE(file(".deepseek-harness/config.json").find(kRelay), std::string::npos);
}

TEST_F(ApplyToolProfile, RelayOverrideReachesTheWriter) {
  // The override's trailing newline and slash are removed before the URL reaches the written file.
  env.write(".parvo/relay-override.txt", "https://own.example/api/\n");
  ASSERT_TRUE(apply("deepseekharness"));
  EXPECT_NE(file(".deepseek-harness/config.json").find("\"https://own.example/api\""),
            std::string::npos);
}

}  // namespace
}  // namespace parvo::testing
