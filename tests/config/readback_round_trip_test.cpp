// What users live by: apply a tool's profile, and the tool list shows it
// configured with the model just written.
#include <gtest/gtest.h>

#include "config/readback_fixture.hpp"
#include "support/call_command.hpp"

namespace parvo::testing {
namespace {

using RoundTrip = ReadbackTest;

// Calls the runtime-state command and parses its reply. A failed call adds a non-fatal failure and
// returns an empty object, so each later lookup fails on its own instead of the whole test
// stopping.
Json tool_list() {
  auto answer = call_command("get_tool_runtime_state");
  EXPECT_TRUE(answer.ok) << answer.text;
  return answer.ok ? Json::parse(answer.text) : Json::object();
}

// Scans the tools array for a matching id. If no row matches, it adds a failure and returns an
// empty object, so every field the caller then checks compares unequal.
Json tool_json(const Json& list, const std::string& id) {
  for (const auto& t : list["tools"]) {
    if (t["id"] == id) return t;
  }
  ADD_FAILURE() << "no row " << id;
  return Json::object();
}

// Every apply sends the same key and relay base, so the tool, model and route are the only things
// that differ between cases.
Answer apply(const std::string& tool, const std::string& model, const std::string& route) {
  return call_command("apply_tool_profile", Json{{"toolId", tool},
                                                 {"key", "sk-round-trip"},
                                                 {"model", model},
                                                 {"route", route},
                                                 {"relayBase", "https://api.korvel.example/v1"}}
                                                .dump());
}

// Model and shown differ only when the tool list strips a provider prefix. For example,
// "openai/gpt-5.5-oc" is sent and "gpt-5.5-oc" is expected back.
struct Case {
  const char* tool;
  const char* model;  // sent to apply_tool_profile
  const char* shown;  // what the tool list then shows
};

// Every catalogue tool with a writer. Hermes is written through its command
// line; its file is a fixture.
constexpr Case kWritten[] = {
    {"claude", "claude-opus-4-8", "claude-opus-4-8"},
    {"codex", "gpt-5.5-codex", "gpt-5.5-codex"},
    {"codexdesktop", "gpt-5.5-desk", "gpt-5.5-desk"},
    {"gemini", "gemini-3.5-pro", "gemini-3.5-pro"},
    {"qwencode", "qwen3-coder-plus", "qwen3-coder-plus"},
    {"opencode", "openai/gpt-5.5-oc", "gpt-5.5-oc"},
    {"openclaw", "openai/gpt-5.5-claw", "gpt-5.5-claw"},
    {"zeroclaw", "gpt-5.5-zero", "gpt-5.5-zero"},
    {"picoclaw", "gpt-5.5-pico", "gpt-5.5-pico"},
    {"nanobot", "gpt-5.5-nano", "gpt-5.5-nano"},
    {"hermes", "openai/gpt-5.5-hermes", "gpt-5.5-hermes"},
    {"claudedesktop", "claude-sonnet-4-6-desk", "claude-sonnet-4-6-desk"},
    {"codebuddy", "gpt-5.5-buddy", "gpt-5.5-buddy"},
    {"workbuddy", "gpt-5.5-work", "gpt-5.5-work"},
    {"deepseekharness", "deepseek-v4-flash", "deepseek-v4-flash"},
};

// The test environment records hermes calls but does not run them, so this writes the file those
// calls would leave. The model passed in is the prefix-stripped name.
void write_hermes_fixture(const TestEnv& env, const std::string& model, const std::string& base) {
  // What `hermes config set` leaves behind.
  env.write(".hermes/config.yaml", "model:\n  default: " + model +
                                       "\n  provider: custom\n  base_url: " + base +
                                       "\n  api_key: sk-round-trip\nterminal:\n  backend: local\n");
}

TEST_F(RoundTrip, EveryWrittenToolReadsBackAsRelayWithItsModel) {
  install_all();
  for (const auto& c : kWritten) {
    SCOPED_TRACE(c.tool);
    const Answer applied = apply(c.tool, c.model, "relay");
    ASSERT_TRUE(applied.ok) << applied.text;
    // Hermes is applied through four command calls, checked by count. Its config file is written
    // by hand after the apply and before the list is read.
    if (std::string(c.tool) == "hermes") {
      ASSERT_EQ(env.calls("hermes").size(), 4u);
      write_hermes_fixture(env, c.shown, "https://api.korvel.example/v1");
    }
    // The list is read again after every apply, so each row reflects all files written up to that
    // point.
    const Json row = tool_json(tool_list(), c.tool);
    EXPECT_EQ(row["currentModel"], c.shown);
    EXPECT_EQ(row["configured"], true);
    EXPECT_EQ(row["installed"], true);
    EXPECT_EQ(row["statusText"], "已接入Velmar中转");
  }
}

// Only these five tools take the official route here. Each must then read back the given model, be
// configured, and report hasOfficial with the official status text.
TEST_F(RoundTrip, OfficialRouteReadsBackAsOfficial) {
  install_all();
  for (const char* tool : {"claude", "codex", "codexdesktop", "gemini", "qwencode"}) {
    SCOPED_TRACE(tool);
    const Answer applied = apply(tool, "official-model-1", "official");
    ASSERT_TRUE(applied.ok) << applied.text;
    const Json row = tool_json(tool_list(), tool);
    EXPECT_EQ(row["currentModel"], "official-model-1");
    EXPECT_EQ(row["configured"], true);
    EXPECT_EQ(row["hasOfficial"], true);
    EXPECT_EQ(row["statusText"], "已接入官方");
  }
}

// Applying the relay over an earlier official apply must replace both the status and the model, so
// gpt-a must not survive.
TEST_F(RoundTrip, SwitchingBackToTheRelayIsSeen) {
  install("codex");
  ASSERT_TRUE(apply("codex", "gpt-a", "official").ok);
  EXPECT_EQ(tool_json(tool_list(), "codex")["statusText"], "已接入官方");
  ASSERT_TRUE(apply("codex", "gpt-b", "relay").ok);
  const Json row = tool_json(tool_list(), "codex");
  EXPECT_EQ(row["statusText"], "已接入Velmar中转");
  EXPECT_EQ(row["currentModel"], "gpt-b");
}

// After one tool is written, every other catalogue row keeps the catalogue's default model and is
// unconfigured. The expected status text depends on whether the tool's category is IDE.
TEST_F(RoundTrip, UnwrittenToolsShowTheCatalogueDefault) {
  install_all();
  ASSERT_TRUE(apply("gemini", "gemini-3.5-pro", "relay").ok);
  const Json list = tool_list();
  ASSERT_EQ(list["tools"].size(), tool_catalog().size());
  for (const auto& tool : tool_catalog()) {
    if (tool.id == "gemini") continue;
    SCOPED_TRACE(tool.id);
    const Json row = tool_json(list, tool.id);
    EXPECT_EQ(row["currentModel"], tool.default_model);
    EXPECT_EQ(row["configured"], false);
    EXPECT_EQ(row["statusText"], tool.category == "IDE" ? "已安装" : "已安装，未启用");
  }
}

// With nothing installed, the base url is the first relay endpoint. Rows follow catalogue order,
// with null path and version and the not-installed status.
TEST_F(RoundTrip, ReplyShape) {
  const Json list = tool_list();
  const auto endpoints = relay_endpoints();
  EXPECT_EQ(list["relayBaseUrl"], endpoints.front());
  EXPECT_EQ(list["relayEndpoints"], Json(endpoints));
  const auto catalog = tool_catalog();
  ASSERT_EQ(list["tools"].size(), catalog.size());
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    const Json& row = list["tools"][i];
    EXPECT_EQ(row["id"], catalog[i].id);  // catalogue order
    EXPECT_EQ(row["name"], catalog[i].name);
    EXPECT_EQ(row["category"], catalog[i].category);
    EXPECT_TRUE(row["installedPath"].is_null());
    EXPECT_TRUE(row["version"].is_null());
    EXPECT_EQ(row["statusText"], "未安装");
  }
}

}  // namespace
}  // namespace parvo::testing
