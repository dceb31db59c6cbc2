// apply_claude_profile: its checks in order, the env entries, the switches,
// Parvo's own section and the common configuration.
#include <gtest/gtest.h>

#include "config/claude_profile_fixture.hpp"

namespace parvo::testing {
namespace {

using ClaudeProfileWriter = ClaudeProfileTest;

TEST_F(ClaudeProfileWriter, WritesTheWholeProfile) {
  auto rows = six_rows();
  rows.push_back({"sonnet", " Later ", " later-sonnet ", false});  // kept as received
  rows.push_back({"custom", "", "x", false});
  ClaudeSettingsExtrasInput x;
  x.hide_ai_attribution = true;
  x.always_thinking = true;
  x.teammates = true;
  x.tool_search = true;
  x.disable_auto_updater = true;
  x.user_agent = "  my-agent/1.0  ";
  ASSERT_TRUE(
      apply_claude_profile("  sk-profile  ", rows, "relay", "https://api.korvel.example/v1/", x));
  const Json s = settings();
  EXPECT_EQ(s["model"], "sonnet");
  EXPECT_EQ(s["includeCoAuthoredBy"], false);
  EXPECT_EQ(s["alwaysThinkingEnabled"], true);
  EXPECT_EQ(s["env"], (Json{
                          {"ANTHROPIC_BASE_URL", "https://api.korvel.example"},
                          {"ANTHROPIC_AUTH_TOKEN", "sk-profile"},
                          {"ANTHROPIC_MODEL", "relay-default"},
                          {"ANTHROPIC_DEFAULT_OPUS_MODEL", "relay-opus"},
                          {"ANTHROPIC_DEFAULT_SONNET_MODEL", "relay-sonnet"},
                          {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "relay-haiku"},
                          {"ANTHROPIC_DEFAULT_FABLE_MODEL", "relay-fable"},
                          {"ANTHROPIC_DEFAULT_OPUS_MODEL_NAME", "My Opus"},
                          {"ANTHROPIC_DEFAULT_SONNET_MODEL_NAME", "My Sonnet"},
                          {"ANTHROPIC_DEFAULT_HAIKU_MODEL_NAME", "My Haiku"},
                          {"ANTHROPIC_DEFAULT_FABLE_MODEL_NAME", "My Fable"},
                          {"CLAUDE_CODE_SUBAGENT_MODEL", "relay-subagent"},
                          {"CLAUDE_CODE_USE_1M_CONTEXT_WINDOW", "0"},
                          {"DISABLE_AUTOUPDATER", "1"},
                          {"ENABLE_TOOL_SEARCH", "1"},
                          {"CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS", "1"},
                          {"CLAUDE_CODE_USER_AGENT", "my-agent/1.0"},
                      }));
  Json stored = Json::array();
  for (const auto& r : rows) stored.push_back(role_row_value(r));
  EXPECT_EQ(s["parvo"], (Json{
                            {"claudeRoleMappings", stored},
                            {"fableModel", "relay-fable"},
                            {"roleDisplayNames",
                             {{"custom", ""},
                              {"default", "My Default"},
                              {"fable", "My Fable"},
                              {"haiku", "My Haiku"},
                              {"opus", "My Opus"},
                              {"sonnet", "Later"},
                              {"subagent", "My Subagent"}}},
                            {"teammates", true},
                            {"toolSearch", true},
                        }));
  // Sorted keys, two-space indentation.
  EXPECT_TRUE(settings_text().starts_with("{\n  \"alwaysThinkingEnabled\": true,\n  \"env\": {"));
  EXPECT_EQ(Json::parse(read_bytes(env.home() / ".claude.json")),
            (Json{{"hasCompletedOnboarding", true}}));
}

TEST_F(ClaudeProfileWriter, ChecksComeInOrderAndWriteNothing) {
  struct Case {
    std::string key;
    std::vector<ClaudeRoleMappingInput> rows;
    std::optional<std::string> route;
    std::string error;
  };
  const Case cases[] = {
      {"   ", rows_with("default", "   "), std::nullopt, "密钥不能为空"},
      {"k", rows_with("default", "   "), "relay", "中转线路请填写默认兜底模型"},
      {"k", rows_with("default", std::nullopt), std::nullopt, "中转线路请填写默认兜底模型"},
      {"k",
       [] {
         auto r = rows_with("sonnet", std::nullopt);
         r.erase(r.begin() + 1);  // opus gone too: sonnet is checked first
         return r;
       }(),
       std::nullopt, "Sonnet 模型不能为空"},
      {"k", rows_with("opus", ""), std::nullopt, "Opus 模型不能为空"},
      {"k", rows_with("fable", " "), "official", "Fable 模型不能为空"},
      {"k", rows_with("haiku", std::nullopt), std::nullopt, "Haiku 模型不能为空"},
      {"k", rows_with("subagent", ""), std::nullopt, "Subagent 模型不能为空"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto r = apply(c.rows, std::nullopt, c.route, c.key);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(std::filesystem::exists(env.home() / ".claude"));
    EXPECT_FALSE(std::filesystem::exists(env.home() / ".claude.json"));
  }
}

TEST_F(ClaudeProfileWriter, OfficialRouteAllowsNoDefaultModel) {
  write_settings(R"({"env":{"ANTHROPIC_MODEL":"old","OTHER":"kept"},"theme":"dark"})");
  ASSERT_TRUE(apply(rows_with("default", ""), std::nullopt, "official"));
  const Json s = settings();
  EXPECT_FALSE(s["env"].contains("ANTHROPIC_MODEL"));
  EXPECT_EQ(s["env"]["ANTHROPIC_BASE_URL"], "https://api.anthropic.com");
  EXPECT_EQ(s["env"]["OTHER"], "kept");
  EXPECT_EQ(s["theme"], "dark");
}

TEST_F(ClaudeProfileWriter, BaseUrlLosesTrailingSlashesAndOneV1) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://relay.other.example/v1/", "https://relay.other.example"},
      {"https://relay.other.example/v1/v1", "https://relay.other.example/v1"},
      {"https://relay.other.example/api", "https://relay.other.example/api"},
  };
  for (const auto& [override_url, written] : cases) {
    reset_relay_override_for_tests();
    env.write(".parvo/relay-override.txt", override_url);
    ASSERT_TRUE(apply(six_rows()));
    EXPECT_EQ(settings()["env"]["ANTHROPIC_BASE_URL"], written) << override_url;
  }
}

TEST_F(ClaudeProfileWriter, KeepsAnAliasAsTheStartingModel) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"model":"opus"})", "opus"},       {R"({"model":" haiku "})", "haiku"},
      {R"({"model":"default"})", "default"}, {R"({"model":"claude-opus-4-8"})", "sonnet"},
      {R"({"model":"subagent"})", "sonnet"}, {R"({"model":"Opus"})", "sonnet"},
      {R"({"model":5})", "sonnet"},          {R"({})", "sonnet"},
  };
  for (const auto& [before, after] : cases) {
    write_settings(before);
    ASSERT_TRUE(apply(six_rows()));
    EXPECT_EQ(settings()["model"], after) << before;
  }
}

TEST_F(ClaudeProfileWriter, OneMillionContextAndDisplayNameFallback) {
  auto rows = six_rows();
  rows[4].use_1m_context = true;
  rows[1].display_name = "  ";
  ASSERT_TRUE(apply(rows));
  EXPECT_EQ(settings()["env"]["CLAUDE_CODE_USE_1M_CONTEXT_WINDOW"], "1");
  EXPECT_EQ(settings()["env"]["ANTHROPIC_DEFAULT_SONNET_MODEL_NAME"], "relay-sonnet");
  ASSERT_TRUE(apply(six_rows()));
  EXPECT_EQ(settings()["env"]["CLAUDE_CODE_USE_1M_CONTEXT_WINDOW"], "0");
}

TEST_F(ClaudeProfileWriter, SwitchesOffUndoEarlierWrites) {
  ClaudeSettingsExtrasInput on;
  on.teammates = on.tool_search = on.disable_auto_updater = true;
  on.user_agent = "agent";
  ASSERT_TRUE(apply(six_rows(), on));
  ASSERT_TRUE(apply(rows_with("default", ""), ClaudeSettingsExtrasInput{}, "official"));
  const Json s = settings();
  for (const char* key : {"ANTHROPIC_MODEL", "CLAUDE_CODE_USER_AGENT", "DISABLE_AUTOUPDATER",
                          "ENABLE_TOOL_SEARCH", "CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS"}) {
    EXPECT_FALSE(s["env"].contains(key)) << key;
  }
  EXPECT_EQ(s["parvo"]["teammates"], false);
  EXPECT_EQ(s["parvo"]["toolSearch"], false);
  EXPECT_EQ(s["includeCoAuthoredBy"], true);
}

TEST_F(ClaudeProfileWriter, KeepsOtherKeysAndOtherDisplayNames) {
  write_settings(R"({"permissions":{"allow":["Bash"]},"env":{"MY_VAR":"1"},)"
                 R"("parvo":{"roleDisplayNames":{"legacy":"Old"},"extra":true}})");
  ASSERT_TRUE(apply(six_rows()));
  const Json s = settings();
  EXPECT_EQ(s["permissions"], (Json{{"allow", {"Bash"}}}));
  EXPECT_EQ(s["env"]["MY_VAR"], "1");
  EXPECT_EQ(s["parvo"]["roleDisplayNames"]["legacy"], "Old");
  EXPECT_EQ(s["parvo"]["roleDisplayNames"]["sonnet"], "My Sonnet");
  EXPECT_EQ(s["parvo"]["extra"], true);
}

ClaudeSettingsExtrasInput common(const std::string& text) {
  ClaudeSettingsExtrasInput x;
  x.apply_common = true;
  x.common_config = text;
  return x;
}

TEST_F(ClaudeProfileWriter, CommonConfigWinsButNeverOverTheKeyAndBase) {
  ASSERT_TRUE(apply(six_rows(), common(R"(  {"model":"opus-custom","env":{)"
                                       R"("ANTHROPIC_AUTH_TOKEN":"sk-common",)"
                                       R"("ANTHROPIC_BASE_URL":"https://elsewhere.example",)"
                                       R"("DISABLE_AUTOUPDATER":"1",)"
                                       R"("ANTHROPIC_DEFAULT_OPUS_MODEL":"common-opus"},)"
                                       R"("statusLine":{"type":"command"}}  )")));
  const Json s = settings();
  EXPECT_EQ(s["model"], "opus-custom");
  EXPECT_EQ(s["env"]["ANTHROPIC_AUTH_TOKEN"], "sk-profile-key-123456");
  EXPECT_EQ(s["env"]["ANTHROPIC_BASE_URL"], "https://velmar.example");
  EXPECT_FALSE(s["env"].contains("DISABLE_AUTOUPDATER"));
  EXPECT_EQ(s["env"]["ANTHROPIC_DEFAULT_OPUS_MODEL"], "common-opus");
  EXPECT_EQ(s["statusLine"], (Json{{"type", "command"}}));
}

// The settings view shows secrets masked; copied from there into the common
// configuration, a masked value must not replace the one the file holds.
TEST_F(ClaudeProfileWriter, MaskedSecretsSentBackKeepTheFilesValues) {
  write_settings(
      R"({"apiKeyHelper":"/opt/print-key.sh","env":{)"
      R"("OPENAI_API_KEY":"sk-openai-0123456789","CLAUDE_CODE_OAUTH_TOKEN":"tok-1234"}})");
  ASSERT_TRUE(apply(six_rows(), common(R"({"apiKeyHelper":"/opt/p…y.sh","env":{)"
                                       R"("OPENAI_API_KEY":"sk-ope…6789",)"
                                       R"("CLAUDE_CODE_OAUTH_TOKEN":"••••••••",)"
                                       R"("AWS_BEARER_TOKEN_BEDROCK":"new-bearer-token-1234"}})")));
  const Json s = settings();
  EXPECT_EQ(s["apiKeyHelper"], "/opt/print-key.sh");
  EXPECT_EQ(s["env"]["OPENAI_API_KEY"], "sk-openai-0123456789");
  EXPECT_EQ(s["env"]["CLAUDE_CODE_OAUTH_TOKEN"], "tok-1234");
  // A value typed anew is written.
  EXPECT_EQ(s["env"]["AWS_BEARER_TOKEN_BEDROCK"], "new-bearer-token-1234");
}

TEST_F(ClaudeProfileWriter, CommonConfigEnvThatIsNoObjectLeavesTheProfileEnv) {
  ClaudeSettingsExtrasInput x = common(R"({"env":"oops","theme":"light"})");
  ASSERT_TRUE(apply(six_rows(), x));
  const Json s = settings();
  ASSERT_TRUE(s["env"].is_object());
  EXPECT_EQ(s["env"]["ANTHROPIC_AUTH_TOKEN"], "sk-profile-key-123456");
  EXPECT_EQ(s["env"]["ANTHROPIC_BASE_URL"], "https://velmar.example");
  EXPECT_EQ(s["env"]["ANTHROPIC_MODEL"], "relay-default");
  EXPECT_FALSE(s["env"].contains("DISABLE_AUTOUPDATER"));
  EXPECT_EQ(s["theme"], "light");
}

TEST_F(ClaudeProfileWriter, CommonConfigErrors) {
  ASSERT_TRUE(apply(six_rows(), common("  \n ")));  // blank: no merge, no error
  const std::string before = settings_text();
  auto bad = apply(six_rows(), common("{\"env\": "));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("通用配置 JSON 无效: ")) << bad.error();
  EXPECT_GT(bad.error().size(), std::string("通用配置 JSON 无效: ").size());
  for (const char* text : {"[1]", "\"text\"", "3"}) {
    EXPECT_EQ(apply(six_rows(), common(text)).error(), "通用配置必须是 JSON 对象") << text;
  }
  EXPECT_EQ(settings_text(), before);
  // Not asked for: the text is not even looked at.
  ClaudeSettingsExtrasInput off = common("{broken");
  off.apply_common = false;
  EXPECT_TRUE(apply(six_rows(), off));
}

TEST_F(ClaudeProfileWriter, BrokenSettingsFileIsLeftAlone) {
  const std::string broken = "{\"env\": {\"A\": 1,}}";
  write_settings(broken);
  auto r = apply(six_rows());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("解析 JSON 失败 (" + settings_path().string() + "): "))
      << r.error();
  EXPECT_EQ(settings_text(), broken);
  // The file is checked before the rows: no Sonnet row is not what is said.
  r = apply(rows_with("sonnet", std::nullopt));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("解析 JSON 失败 (" + settings_path().string() + "): "))
      << r.error();
  write_settings("[1, 2]");
  EXPECT_EQ(apply(six_rows()).error(), "JSON 必须是对象: " + settings_path().string());
  EXPECT_EQ(apply(rows_with("sonnet", std::nullopt)).error(),
            "JSON 必须是对象: " + settings_path().string());
  EXPECT_FALSE(std::filesystem::exists(env.home() / ".claude.json"));
}

TEST_F(ClaudeProfileWriter, UnparsableStateFileStaysAndTheApplySucceeds) {
  env.write(".claude.json", "{not json");
  ASSERT_TRUE(apply(six_rows()));
  EXPECT_EQ(read_bytes(env.home() / ".claude.json"), "{not json");
  env.write(".claude.json", R"({"projects":{}})");
  ASSERT_TRUE(apply(six_rows()));
  EXPECT_EQ(Json::parse(read_bytes(env.home() / ".claude.json")),
            (Json{{"hasCompletedOnboarding", true}, {"projects", Json::object()}}));
}

TEST_F(ClaudeProfileWriter, NoProfileFolderWritesNothing) {
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(apply(six_rows()).error(), "无法读取当前用户目录");
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
}

}  // namespace
}  // namespace parvo::testing
