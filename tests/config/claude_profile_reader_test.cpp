// get_claude_roles: defaults, then Parvo's own section, then the env entries;
// the settings shown only with their secrets masked.
#include <gtest/gtest.h>

#include "config/claude_env.hpp"
#include "config/claude_profile_fixture.hpp"
#include "config/claude_roles.hpp"
#include "config/mask_secrets.hpp"
#include "support/call_command.hpp"

namespace parvo::testing {
namespace {

using ClaudeProfileReader = ClaudeProfileTest;

bool same_rows(const std::vector<ClaudeRoleMappingInput>& a,
               const std::vector<ClaudeRoleMappingInput>& b) {
  return to_json(a) == to_json(b);
}

ClaudeRoleMappingInput row_of(const ClaudeProfile& p, const std::string& role) {
  for (const auto& r : p.roles) {
    if (r.role == role) return r;
  }
  ADD_FAILURE() << "no row " << role;
  return {};
}

std::vector<ClaudeRoleMappingInput> roles() {
  auto p = get_claude_roles();
  EXPECT_TRUE(p);
  return p ? p->roles : std::vector<ClaudeRoleMappingInput>{};
}

TEST_F(ClaudeProfileReader, RoundTripThroughTheCommandTable) {
  auto rows = six_rows();
  for (auto& r : rows) r.use_1m_context = true;
  const Json extras = {{"hideAiAttribution", true},  {"teammates", true},
                       {"toolSearch", true},         {"alwaysThinking", true},
                       {"disableAutoUpdater", true}, {"userAgent", " agent/2 "}};
  Json stored = Json::array();
  for (const auto& r : rows) stored.push_back(role_row_value(r));
  const Answer applied = call_command(
      "apply_claude_profile",
      Json{{"key", "sk-secret-value-0042"}, {"roles", stored}, {"extras", extras}}.dump());
  ASSERT_TRUE(applied.ok) << applied.text;
  EXPECT_EQ(applied.text, "true");

  const Answer read = call_command("get_claude_roles");
  ASSERT_TRUE(read.ok) << read.text;
  const Json p = Json::parse(read.text);
  EXPECT_EQ(p["roles"], Json(to_json(rows)));
  EXPECT_EQ(p["fromFile"], true);
  for (const char* k :
       {"hideAiAttribution", "teammates", "toolSearch", "alwaysThinking", "disableAutoUpdater"}) {
    EXPECT_EQ(p[k], true) << k;
  }
  EXPECT_EQ(p["userAgent"], "agent/2");
  EXPECT_EQ(p["maskedSettings"]["env"]["ANTHROPIC_AUTH_TOKEN"], "sk-sec…0042");
  EXPECT_EQ(read.text.find("sk-secret-value"), std::string::npos);
  EXPECT_EQ(p["maskedSettings"]["env"]["ANTHROPIC_DEFAULT_OPUS_MODEL"], "relay-opus");
}

// The copy shown is the file's: numbers a double cannot hold keep their text.
TEST_F(ClaudeProfileReader, MaskedSettingsKeepNumbersAsWritten) {
  env.write(".claude/settings.json",
            R"({"big": 1E400, "long": 123456789012345678901234567890, "list": [-0, 1.50],)"
            R"( "env": {"ANTHROPIC_AUTH_TOKEN": "sk-secret-value-0042"}, "plain": 12})");
  const Answer read = call_command("get_claude_roles");
  ASSERT_TRUE(read.ok) << read.text;
  const std::string shown = read.text.substr(read.text.find(R"("maskedSettings":)"));
  EXPECT_EQ(shown, R"("maskedSettings":{"big":1E400,"env":{"ANTHROPIC_AUTH_TOKEN":"sk-sec…0042"},)"
                   R"("list":[-0,1.50],"long":123456789012345678901234567890,"plain":12}})");
}

TEST_F(ClaudeProfileReader, NoFileOrBlankFileGivesTheDefaults) {
  for (const char* text : {static_cast<const char*>(nullptr), "", " \n\t "}) {
    if (text != nullptr) write_settings(text);
    const Answer read = call_command("get_claude_roles");
    ASSERT_TRUE(read.ok);
    const Json p = Json::parse(read.text);
    EXPECT_FALSE(p.contains("maskedSettings"));
    EXPECT_EQ(p["fromFile"], false);
    EXPECT_EQ(p["roles"], Json(to_json(default_role_mappings())));
    EXPECT_EQ(p["roles"][0]["model"], "claude-sonnet-5");
  }
}

TEST_F(ClaudeProfileReader, EmptyObjectEmptiesOnlyTheDefaultRow) {
  write_settings("{}");
  auto p = get_claude_roles();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->from_file);
  auto expected = default_role_mappings();
  expected[0].model = expected[0].display_name = "";
  EXPECT_TRUE(same_rows(p->roles, expected));
  EXPECT_EQ(p->masked_settings, Json::object());
}

TEST_F(ClaudeProfileReader, AfterWritingTheDefaultRows) {
  ASSERT_TRUE(apply(default_role_mappings()));
  auto p = get_claude_roles();
  ASSERT_TRUE(p);
  const std::pair<const char*, const char*> names[] = {
      {"default", "claude-sonnet-5"},
      {"sonnet", "Sonnet"},
      {"opus", "Opus"},
      {"fable", "Fable"},
      {"haiku", "Haiku"},
      {"subagent", "claude-haiku-4-5-20251001"},
  };
  for (const auto& [role, name] : names) EXPECT_EQ(row_of(*p, role).display_name, name) << role;
}

TEST_F(ClaudeProfileReader, OneMillionSwitchOverridesStoredRows) {
  auto rows = six_rows();
  rows[1].use_1m_context = true;
  ASSERT_TRUE(apply(rows));
  for (const auto& r : roles()) EXPECT_TRUE(r.use_1m_context) << r.role;

  Json s = settings();
  s["env"].erase("CLAUDE_CODE_USE_1M_CONTEXT_WINDOW");
  write_settings(s.dump());
  for (const auto& r : roles()) {
    EXPECT_EQ(r.use_1m_context, r.role == "sonnet") << r.role;
  }
  s["env"]["CLAUDE_CODE_USE_1M_CONTEXT_WINDOW"] = 1;  // not a string: off
  write_settings(s.dump());
  for (const auto& r : roles()) EXPECT_FALSE(r.use_1m_context) << r.role;
}

TEST_F(ClaudeProfileReader, DefaultModelFromEnvThenTopLevelSkippingAliases) {
  struct Case {
    const char* text;
    const char* model;
  };
  const Case cases[] = {
      {R"({"env":{"ANTHROPIC_MODEL":"opus"},"model":"claude-full-id"})", "claude-full-id"},
      {R"({"env":{"ANTHROPIC_MODEL":" env-model "},"model":"claude-full-id"})", "env-model"},
      {R"({"env":{"ANTHROPIC_MODEL":"opus"},"model":"sonnet"})", ""},
      {R"({"env":{"ANTHROPIC_MODEL":"  "},"model":"subagent"})", "subagent"},
  };
  for (const auto& c : cases) {
    write_settings(c.text);
    EXPECT_EQ(row_of(*get_claude_roles(), "default").model, c.model) << c.text;
  }
}

TEST_F(ClaudeProfileReader, StoredRowsThatDoNotReadAreIgnored) {
  write_settings(R"({"parvo":{"claudeRoleMappings":[)"
                 R"({"role":"opus","displayName":"Stored","model":"stored-opus"},)"
                 R"({"role":"haiku","displayName":"No model"}]},)"
                 R"("env":{"ANTHROPIC_DEFAULT_HAIKU_MODEL":"env-haiku"}})");
  auto p = get_claude_roles();
  EXPECT_EQ(row_of(*p, "opus").model, "claude-opus-4-8");
  EXPECT_EQ(row_of(*p, "haiku").model, "env-haiku");
  EXPECT_EQ(row_of(*p, "haiku").display_name, "env-haiku");

  write_settings(R"({"parvo":{"claudeRoleMappings":[)"
                 R"({"role":"Sonnet","displayName":"Capital","model":"capital"},)"
                 R"({"role":"opus","displayName":"First","model":"first"},)"
                 R"({"role":"opus","displayName":"Last","model":"last","use1mContext":true}],)"
                 R"("roleDisplayNames":{"opus":"  ","haiku":7,"fable":" Named "}}})");
  p = get_claude_roles();
  EXPECT_EQ(p->roles.size(), 6u);
  EXPECT_EQ(row_of(*p, "sonnet").model, "claude-sonnet-5");
  const auto opus = row_of(*p, "opus");
  EXPECT_EQ(opus.model, "last");
  EXPECT_EQ(opus.display_name, "Last");
  EXPECT_TRUE(opus.use_1m_context);
  EXPECT_EQ(row_of(*p, "haiku").display_name, "Haiku");
  EXPECT_EQ(row_of(*p, "fable").display_name, "Named");
}

TEST_F(ClaudeProfileReader, FableFromEnvElseTheSection) {
  write_settings(R"({"parvo":{"fableModel":" section-fable "}})");
  EXPECT_EQ(row_of(*get_claude_roles(), "fable").model, "section-fable");
  write_settings(R"({"parvo":{"fableModel":"section-fable"},)"
                 R"("env":{"ANTHROPIC_DEFAULT_FABLE_MODEL":"env-fable"}})");
  EXPECT_EQ(row_of(*get_claude_roles(), "fable").model, "env-fable");
}

TEST_F(ClaudeProfileReader, SwitchesOnlyFromValuesOfTheirKind) {
  write_settings(R"({"includeCoAuthoredBy":"false","alwaysThinkingEnabled":"true",)"
                 R"("env":{"ENABLE_TOOL_SEARCH":"on","DISABLE_AUTOUPDATER":1},)"
                 R"("parvo":{"teammates":"true","toolSearch":1}})");
  auto p = get_claude_roles();
  EXPECT_FALSE(p->hide_ai_attribution);
  EXPECT_FALSE(p->always_thinking);
  EXPECT_FALSE(p->tool_search);
  EXPECT_FALSE(p->disable_auto_updater);
  EXPECT_FALSE(p->teammates);

  write_settings(R"({"includeCoAuthoredBy":false,"env":{"ENABLE_TOOL_SEARCH":"TRUE",)"
                 R"("DISABLE_AUTOUPDATER":" yes "},"parvo":{"teammates":true}})");
  p = get_claude_roles();
  EXPECT_TRUE(p->hide_ai_attribution);
  EXPECT_TRUE(p->tool_search);
  EXPECT_TRUE(p->disable_auto_updater);
  EXPECT_TRUE(p->teammates);
}

TEST_F(ClaudeProfileReader, ArrayFileReadsAsDefaultsWithoutDefaultModel) {
  write_settings(R"([{"ANTHROPIC_AUTH_TOKEN":"sk-in-an-array-999"}])");
  auto p = get_claude_roles();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->from_file);
  EXPECT_EQ(row_of(*p, "default").model, "");
  EXPECT_EQ(row_of(*p, "sonnet").model, "claude-sonnet-5");
  EXPECT_EQ(p->masked_settings, Json::parse(R"([{"ANTHROPIC_AUTH_TOKEN":"sk-in-…-999"}])"));
}

TEST_F(ClaudeProfileReader, Failures) {
  write_settings("{\"env\": ");
  auto r = get_claude_roles();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "第 1 行第 9 列: 内容不完整（此处缺少值）");
  // Where and what, never the text: the key beside the fault stays out.
  write_settings("{\"env\": {\"ANTHROPIC_AUTH_TOKEN\": \"sk-ant-secret-123456\" \"X\": 1}}");
  r = get_claude_roles();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "第 1 行第 57 列: 缺少逗号或右花括号 }");
  auto applied =
      apply_tool_profile("claude", "sk-new", "m", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().find("sk-ant"), std::string::npos) << applied.error();
  EXPECT_NE(applied.error().find("第 1 行第 57 列"), std::string::npos) << applied.error();
  write_settings("{\"ok\": \xff}");  // not UTF-8: read as no file
  EXPECT_FALSE(get_claude_roles()->from_file);
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(get_claude_roles().error(), "无法读取当前用户目录");
}

TEST(MaskSecrets, ShowsNoSecretWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"sk-abcdef123456", "sk-abc…3456"},
      {"abcdefghijkl", "abcdef…ijkl"},
      {"  abcdefghijk  ", "abcdef…hijk"},
      {"abcdefghij", "••••••••"},  // ten: head and tail would be all of it
      {"abcdefgh", "••••••••"},
      {"a", "••••••••"},
      {"   ", ""},
      {"", ""},
      {"密钥一二三四五六七八九十", "密钥一二三四…七八九十"},
  };
  for (const auto& [secret, masked] : cases) EXPECT_EQ(mask_secret(secret), masked) << secret;
}

TEST(MaskSecrets, AtAnyDepthAndOnlyStrings) {
  const Json in = Json::parse(R"({
    "ANTHROPIC_API_KEY": "sk-top-level-key",
    "list": [{"CLAUDE_API_KEY": "sk-in-a-list-key"}, "ANTHROPIC_AUTH_TOKEN"],
    "env": {"ANTHROPIC_AUTH_TOKEN": {"ANTHROPIC_AUTH_TOKEN": "sk-nested-deeper"},
            "ANTHROPIC_API_KEY": 12345678901234, "anthropic_api_key": "sk-other-case-1"}
  })");
  EXPECT_EQ(mask_secrets(in), Json::parse(R"({
    "ANTHROPIC_API_KEY": "sk-top…-key",
    "list": [{"CLAUDE_API_KEY": "sk-in-…-key"}, "ANTHROPIC_AUTH_TOKEN"],
    "env": {"ANTHROPIC_AUTH_TOKEN": {"ANTHROPIC_AUTH_TOKEN": "sk-nes…eper"},
            "ANTHROPIC_API_KEY": 12345678901234, "anthropic_api_key": "sk-oth…se-1"}
  })"));
}

TEST(MaskSecrets, EveryNameThatMarksASecret) {
  const std::pair<const char*, bool> names[] = {
      {"ANTHROPIC_AUTH_TOKEN", true},
      {"CLAUDE_CODE_OAUTH_TOKEN", true},
      {"OPENAI_API_KEY", true},
      {"AWS_BEARER_TOKEN_BEDROCK", true},
      {"ANTHROPIC_CUSTOM_HEADERS", true},
      {"apiKeyHelper", true},
      {"APIKey", true},
      {"x-api-key", true},
      {"Authorization", true},
      {"clientSecret", true},
      {"DB_PASSWORD", true},
      {"apikey", true},
      {"refresh.token", true},
      {"CLAUDE_CODE_MAX_OUTPUT_TOKENS", false},
      {"MAX_THINKING_TOKENS", false},
      {"monkey", false},
      {"keyboard", false},
      {"ANTHROPIC_MODEL", false},
      {"tokenizer", false},
      {"", false},
  };
  for (const auto& [name, secret] : names) {
    EXPECT_EQ(is_secret_name(name), secret) << name;
    const Json masked = mask_secrets(Json{{name, "value-0123456789"}});
    EXPECT_EQ(masked[name] == "value-0123456789", !secret) << name;
  }
}

TEST(EnvReaders, FlagsAndTrimmedTexts) {
  const Json env = Json::parse(R"({"a":"1","b":"TRUE","c":" yes ","d":"on","e":"0",)"
                               R"("f":1,"g":true,"h":"  ","i":" text "})");
  const std::pair<const char*, bool> flags[] = {{"a", true},  {"b", true},  {"c", true},
                                                {"d", false}, {"e", false}, {"f", false},
                                                {"g", false}, {"h", false}, {"missing", false}};
  for (const auto& [name, on] : flags) EXPECT_EQ(env_flag(&env, name), on) << name;
  EXPECT_EQ(env_string(&env, "i"), "text");
  EXPECT_EQ(env_string(&env, "h"), std::nullopt);
  const Json not_object = "a";
  EXPECT_EQ(env_string(&not_object, "a"), std::nullopt);
  EXPECT_EQ(env_string(nullptr, "a"), std::nullopt);

  Json settings = Json::parse(R"({"env":{"A":"1","B":"2"}})");
  remove_env_key(settings, "A");
  EXPECT_EQ(settings, Json::parse(R"({"env":{"B":"2"}})"));
  Json odd = Json::parse(R"({"env":["A"]})");
  remove_env_key(odd, "A");
  EXPECT_EQ(odd, Json::parse(R"({"env":["A"]})"));
}

}  // namespace
}  // namespace parvo::testing
