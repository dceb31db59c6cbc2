// A fresh profile for the read-back tests, where the tools can be made to
// look installed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/config_commands.hpp"
#include "config/endpoints.hpp"
#include "core/catalog.hpp"
#include "support/test_env.hpp"

namespace parvo::testing {

class ReadbackTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_relay_override_for_tests(); }
  void TearDown() override { reset_relay_override_for_tests(); }

  // Makes locate_tool find the tool: a fake on PATH under its command, the
  // Start-menu query for the Codex desktop app, a file at a candidate path
  // for the other desktop applications.
  void install(const ToolEntry& tool) {
    if (tool.id == "codexdesktop") {
      env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}},
                                      {"stdout", "OpenAI.Codex_2p2nqsd0c76g0!App\r\n"}});
    } else if (!tool.command.empty()) {
      // Hermes' writer sets its values through the program; no other is run.
      env.install_fake(tool.command,
                       tool.id == "hermes" ? Json{{"args", {"config", "set"}}} : Json::object());
    } else {
      const std::string var = "%LOCALAPPDATA%/";
      std::string tmpl;
      for (const auto& t : tool.candidate_paths) {
        if (tmpl.empty() && t.starts_with(var) && t.find('*') == std::string::npos) tmpl = t;
      }
      ASSERT_FALSE(tmpl.empty()) << tool.id;
      const auto file = env.local_app_data() / tmpl.substr(var.size());
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << "exe";
    }
  }
  void install(const std::string& id) { install(*find_tool(tool_catalog(), id)); }
  void install_all() {
    for (const auto& tool : tool_catalog()) install(tool);
  }

  // The row of one tool from a direct call.
  ToolState row(const std::string& id) {
    auto state = get_tool_runtime_state();
    EXPECT_TRUE(state);
    return state ? row_of(*state, id) : ToolState{};
  }
  static ToolState row_of(const RuntimeState& state, const std::string& id) {
    for (const auto& t : state.tools) {
      if (t.id == id) return t;
    }
    ADD_FAILURE() << "no row " << id;
    return {};
  }
  std::string default_model(const std::string& id) {
    return find_tool(tool_catalog(), id)->default_model;
  }

  TestEnv env;
};

}  // namespace parvo::testing
