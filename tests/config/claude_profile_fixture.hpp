// A fresh profile for the Claude Code profile tests, with helpers to build
// role rows and to read the settings file back.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/config_commands.hpp"
#include "config/endpoints.hpp"
#include "support/test_env.hpp"

namespace parvo::testing {

inline std::vector<ClaudeRoleMappingInput> six_rows() {
  return {
      {"default", "My Default", "relay-default", false},
      {"sonnet", "My Sonnet", "relay-sonnet", false},
      {"opus", "My Opus", "relay-opus", false},
      {"fable", "My Fable", "relay-fable", false},
      {"haiku", "My Haiku", "relay-haiku", false},
      {"subagent", "My Subagent", "relay-subagent", false},
  };
}

// The rows with one role's model replaced (or the row dropped with nullopt).
inline std::vector<ClaudeRoleMappingInput> rows_with(const std::string& role,
                                                     const std::optional<std::string>& model) {
  std::vector<ClaudeRoleMappingInput> out;
  for (auto r : six_rows()) {
    if (r.role == role) {
      if (!model) continue;
      r.model = *model;
    }
    out.push_back(r);
  }
  return out;
}

class ClaudeProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_relay_override_for_tests(); }
  void TearDown() override { reset_relay_override_for_tests(); }

  Result<bool> apply(const std::vector<ClaudeRoleMappingInput>& rows,
                     const std::optional<ClaudeSettingsExtrasInput>& extras = std::nullopt,
                     const std::optional<std::string>& route = std::nullopt,
                     const std::string& key = "sk-profile-key-123456") {
    return apply_claude_profile(key, rows, route, std::nullopt, extras);
  }
  std::filesystem::path settings_path() const { return env.home() / ".claude" / "settings.json"; }
  std::string settings_text() const { return read_bytes(settings_path()); }
  Json settings() const { return Json::parse(settings_text()); }
  void write_settings(const std::string& text) const { env.write(".claude/settings.json", text); }

  TestEnv env;
};

}  // namespace parvo::testing
