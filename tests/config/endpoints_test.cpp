/*
 * Checks how relay base URLs are chosen: the built-in list, a per-process override file that takes
 * the place of the first three built-ins, the rules its first line must meet, matching a given
 * base to a built-in, the table of official endpoints by tool id, and the trimming done by
 * anthropic_base_url. The override is read once and cached, so the fixture resets that cache
 * before and after each test.
 */
#include "config/endpoints.hpp"

#include <gtest/gtest.h>

#include "support/test_env.hpp"

namespace parvo {
namespace {

using testing::TestEnv;

// The four built-in bases in order; the first is the fallback whenever nothing else matches.
const std::vector<std::string> kBuiltIn = {
    "https://velmar.example/v1", "https://api.velmar.example/v1", "https://velmar-relay.example/v1",
    "https://api.korvel.example/v1"};

class EndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_relay_override_for_tests(); }
  void TearDown() override { reset_relay_override_for_tests(); }
  void write_override(const std::string& text) { env.write(".parvo/relay-override.txt", text); }
  TestEnv env;
};

TEST_F(EndpointsTest, BuiltInListIsThreePlusOneHttpsV1) {
  EXPECT_EQ(relay_endpoints(), kBuiltIn);
  EXPECT_EQ(resolve_relay_base(std::nullopt), kBuiltIn[0]);
}

// Only the first line counts, trimmed of blanks and trailing slashes; it takes the place of the
// first three built-ins, so the list is the override followed by the last built-in.
TEST_F(EndpointsTest, OverrideReplacesTheFirstRelay) {
  write_override("  https://mine.example/v1//  \nsecond line\n");
  EXPECT_EQ(relay_endpoints(),
            (std::vector<std::string>{"https://mine.example/v1", "https://api.korvel.example/v1"}));
}

// An override equal to the last built-in is not listed twice.
TEST_F(EndpointsTest, OverrideEqualToSecondRelayIsAlone) {
  write_override("https://api.korvel.example/v1\r\n");
  EXPECT_EQ(relay_endpoints(), (std::vector<std::string>{"https://api.korvel.example/v1"}));
}

// The second file is never read: the first result stays cached for the process.
TEST_F(EndpointsTest, OverrideIsReadOncePerProcess) {
  write_override("https://first.example\n");
  EXPECT_EQ(relay_endpoints().front(), "https://first.example");
  write_override("https://second.example\n");
  EXPECT_EQ(relay_endpoints().front(), "https://first.example");
}

// A blocked host on any line, even a comment line after a good first line, deletes the file and
// leaves the built-ins in force.
TEST_F(EndpointsTest, BlockedHostAnywhereDeletesTheFile) {
  const auto file = env.write(".parvo/relay-override.txt",
                              "https://ok.example/v1\n# via relay.blocked.example\n");
  EXPECT_EQ(relay_endpoints(), kBuiltIn);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Matching is exact: a leading blank line, an uppercase scheme or any scheme other than http and
// https gives nothing. Control characters inside the line refuse it, while carriage returns that
// only end the line are dropped.
TEST(ParseRelayOverride, FirstLineRules) {
  const struct {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"", std::nullopt},
      {"https://a.example/v1\r\nmore", "https://a.example/v1"},
      {"\t http://a.example:8080/x/ \n", "http://a.example:8080/x"},
      {"\xEF\xBB\xBFhttps://a.example", std::nullopt},  // a byte-order mark is not a blank
      {"ftp://a.example", std::nullopt},
      {"HTTPS://a.example", std::nullopt},
      {"a.example/v1", std::nullopt},
      {"\nhttps://a.example", std::nullopt},
      {"https://", std::nullopt},  // slashes go before the scheme test
      // The URL goes into .env files: no control character reaches them.
      {"https://a.example/v1\r\r\n", "https://a.example/v1"},
      {"https://a.example/v1\rGEMINI_API_KEY=evil\n", std::nullopt},
      {"https://a.example/v1\tx", std::nullopt},
      {"https://a.ex\x7F"
       "ample",
       std::nullopt},
      {"https://a.example/\x1B[0m", std::nullopt},
      {"https://a.example/\xC2\x85x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_relay_override(c.text), c.want) << c.text;
  }
}

// A given base is trimmed and its trailing slash dropped, then matched exactly, case included; an
// unknown, empty or differently cased base falls back to the first built-in.
TEST_F(EndpointsTest, ResolveRelayBase) {
  const struct {
    std::optional<std::string> given;
    std::string want;
  } cases[] = {
      {" https://api.velmar.example/v1/ ", kBuiltIn[1]},
      {"https://api.korvel.example/v1", kBuiltIn[3]},
      {"https://unknown.example/v1", kBuiltIn[0]},
      {"", kBuiltIn[0]},
      {"HTTPS://API.VELMAR.EXAMPLE/v1", kBuiltIn[0]},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_relay_base(c.given), c.want) << c.given.value_or("<none>");
  }
}

// Lookup is by exact id: a different case, a leading blank or a tool without an entry gives
// nothing.
TEST(OfficialEndpoint, TableByExactId) {
  EXPECT_EQ(official_endpoint("claude"), "https://api.anthropic.com");
  EXPECT_EQ(official_endpoint("codex"), "https://api.openai.com/v1");
  EXPECT_EQ(official_endpoint("codexdesktop"), official_endpoint("codex"));
  EXPECT_EQ(official_endpoint("gemini"), "https://generativelanguage.googleapis.com");
  EXPECT_EQ(official_endpoint("qwencode"), "https://dashscope.aliyuncs.com/compatible-mode/v1");
  for (const char* none : {"claudedesktop", "cursor", "aider", "Claude", " claude", "opencode"}) {
    EXPECT_EQ(official_endpoint(none), std::nullopt) << none;
  }
}

// Trailing slashes go first, then one lowercase /v1 suffix: "/v1/v1" keeps one, while "/V1" and a
// base without the suffix are unchanged.
TEST(AnthropicBaseUrl, DropsSlashesThenOneV1) {
  EXPECT_EQ(anthropic_base_url("https://a.example/v1"), "https://a.example");
  EXPECT_EQ(anthropic_base_url("https://a.example/v1//"), "https://a.example");
  EXPECT_EQ(anthropic_base_url("https://a.example/v1/v1"), "https://a.example/v1");
  EXPECT_EQ(anthropic_base_url("https://a.example/V1"), "https://a.example/V1");
  EXPECT_EQ(anthropic_base_url("https://a.example"), "https://a.example");
}

}  // namespace
}  // namespace parvo
