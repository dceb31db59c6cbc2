/*
 * Checks the JSON text that to_json gives for record types after compact. Keys follow declaration
 * order, and unset optional fields appear as null. The masked settings appear only when set, with
 * their keys sorted.
 */
#include <gtest/gtest.h>

#include "core/records.hpp"

namespace parvo {
namespace {

TEST(Records, KeysInDeclarationOrderWithNullsInPlace) {
  // Fields left unset keep their defaults: installedPath and version come out as null, while
  // configPath comes out as "".
  ToolState s;
  s.id = "claude";
  s.name = "Claude Code";
  s.category = "CLI Code";
  s.current_model = "m";
  s.status_text = "未安装";
  EXPECT_EQ(
      compact(to_json(s)),
      R"({"id":"claude","name":"Claude Code","category":"CLI Code","installed":false,)"
      R"("installedPath":null,"configPath":"","version":null,"currentModel":"m",)"
      R"("configured":false,"noModelConfig":false,"hasOfficial":false,"statusText":"未安装"})");
}

TEST(Records, MaskedSettingsSortedInsideOrderedRecordAndLeftOutWhenAbsent) {
  ClaudeProfile p;
  p.roles.push_back({"sonnet", "Sonnet", "claude-sonnet-5", true});
  EXPECT_EQ(
      compact(to_json(p)),
      R"({"roles":[{"role":"sonnet","displayName":"Sonnet","model":"claude-sonnet-5",)"
      R"("use1mContext":true}],"fromFile":false,"hideAiAttribution":false,"teammates":false,)"
      R"("toolSearch":false,"alwaysThinking":false,"disableAutoUpdater":false,"userAgent":""})");
  // The record keeps declaration order, but inside maskedSettings keys are sorted at every depth:
  // env before zeta, and A before B inside env.
  p.masked_settings = Json::parse(R"({"zeta":1,"env":{"B":"x","A":"y"}})");
  EXPECT_NE(compact(to_json(p)).find(R"("maskedSettings":{"env":{"A":"y","B":"x"},"zeta":1})"),
            std::string::npos);
}

TEST(Records, NumbersAndFixedNulls) {
  EXPECT_EQ(
      compact(to_json(HarnessWebStatus{"stopped", "http://127.0.0.1:3080", std::nullopt, false})),
      R"({"state":"stopped","url":"http://127.0.0.1:3080","pid":null,"managedByParvo":false,"error":null})");
  EXPECT_EQ(compact(to_json(HarnessWebStatus{"running", "u", 4242u, true})),
            R"({"state":"running","url":"u","pid":4242,"managedByParvo":true,"error":null})");
  EXPECT_EQ(
      compact(to_json(UpdateInfo{"0.1.70", "0.1.71", true, "", "", 0})),
      R"({"current":"0.1.70","latest":"0.1.71","hasUpdate":true,"notes":"","url":"","size":0})");
  EXPECT_EQ(compact(to_json(std::vector<DiagnosticIssue>{})), "[]");
  // Unlike the role objects inside a ClaudeProfile, which follow declaration order, role_row_value
  // puts its keys in alphabetical order.
  EXPECT_EQ(compact(role_row_value({"opus", "Opus", "m", false})),
            R"({"displayName":"Opus","model":"m","role":"opus","use1mContext":false})");
}

}  // namespace
}  // namespace parvo
