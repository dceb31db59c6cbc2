#include <gtest/gtest.h>

#include "config/claude_roles.hpp"
#include "core/input_records.hpp"

namespace parvo {
namespace {

TEST(ClaudeRoles, Aliases) {
  for (const char* yes : {"opus", "haiku", "fable", "sonnet", "default"})
    EXPECT_TRUE(is_role_alias(yes));
  for (const char* no : {"Sonnet", " sonnet", "subagent", ""})
    EXPECT_FALSE(is_role_alias(no)) << no;
}

TEST(ClaudeRoles, DefaultsInOrder) {
  const RoleRows rows = default_role_mappings();
  ASSERT_EQ(rows.size(), 6u);
  const char* order[] = {"default", "sonnet", "opus", "fable", "haiku", "subagent"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(rows[i].role, order[i]);
  EXPECT_EQ(rows[2].model, "claude-opus-4-8");
  EXPECT_EQ(rows[5].display_name, "Subagent");
  EXPECT_FALSE(rows[0].use_1m_context);
}

TEST(ClaudeRoles, LookupsTakeTheFirstRowOnly) {
  RoleRows rows = {{"sonnet", "S", "  ", false}, {"sonnet", "S2", "later", false}};
  EXPECT_EQ(role_model(rows, "sonnet"), std::nullopt);
  EXPECT_EQ(required_role_model(rows, "sonnet").error(), "Sonnet 模型不能为空");
  EXPECT_EQ(required_role_model(rows, "elsewhere").error(), " 模型不能为空");
  rows[0].model = " m1 ";
  EXPECT_EQ(role_model(rows, "sonnet"), "m1");
  EXPECT_EQ(role_display_name(rows, "sonnet"), "S");
}

TEST(ClaudeRoles, SetRoleModelFollowsDefaultDisplayNames) {
  struct Case {
    ClaudeRoleMappingInput before;
    ClaudeRoleMappingInput after;
  } cases[] = {
      {{"sonnet", "Sonnet", "m", false}, {"sonnet", "n", "n", false}},
      {{"sonnet", "Mine", "m", false}, {"sonnet", "Mine", "n", false}},
      {{"sonnet", "m", "m", false}, {"sonnet", "n", "n", false}},
      {{"sonnet", " ", "m", false}, {"sonnet", "n", "n", false}},
  };
  for (const auto& c : cases) {
    RoleRows rows = {c.before};
    set_role_model(rows, "sonnet", "n");
    EXPECT_EQ(rows[0].display_name, c.after.display_name) << c.before.display_name;
    EXPECT_EQ(rows[0].model, c.after.model);
  }
  RoleRows rows = {{"opus", "Opus", "m", false}};
  set_role_model(rows, "opus", std::nullopt);
  set_role_model(rows, "haiku", "x");
  EXPECT_EQ(rows[0].model, "m");
  set_role_display_name(rows, "opus", "Big");
  EXPECT_EQ(rows[0].display_name, "Big");
}

TEST(ClaudeRoles, DisplayNameMapLastRowWins) {
  RoleRows rows = {
      {"opus", " A ", "m", false}, {"opus", "B", "m", false}, {"haiku", "", "m", false}};
  auto map = role_display_name_map(rows);
  EXPECT_EQ(map.at("opus"), "B");
  EXPECT_EQ(map.at("haiku"), "");
}

TEST(ClaudeInputs, RowsAndSwitchesFromObjectsOrArrays) {
  auto row = read_role_row(Json::parse(R"({"role":"opus","displayName":"","model":"m","x":1})"));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->use_1m_context);
  auto arr = read_role_row(Json::parse(R"(["opus","O","m",true])"));
  ASSERT_TRUE(arr);
  EXPECT_TRUE(arr->use_1m_context);
  EXPECT_FALSE(read_role_row(Json::parse(R"(["opus","O"])")));
  EXPECT_FALSE(read_role_row(Json::parse(R"({"role":"opus","displayName":null,"model":"m"})")));

  auto x = read_extras(Json::parse(R"({"toolSearch":true})"));
  ASSERT_TRUE(x);
  EXPECT_TRUE(x->tool_search);
  EXPECT_FALSE(x->teammates || x->hide_ai_attribution || x->apply_common);
  EXPECT_TRUE(x->user_agent.empty() && x->common_config.empty());
  EXPECT_FALSE(read_extras(Json::parse(R"({"userAgent":null})")));
  EXPECT_FALSE(read_extras(Json::parse(R"([true,true,true,true,true,"ua",true,"{}",1])")));
  auto full = read_extras(Json::parse(R"([true,false,false,false,false,"ua"])"));
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->hide_ai_attribution);
  EXPECT_EQ(full->user_agent, "ua");
}

}  // namespace
}  // namespace parvo
