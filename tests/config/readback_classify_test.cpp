// Relay, official or neither, judged on a file's raw text; and how that and
// the install state make up each row of the tool list.
#include <gtest/gtest.h>

#include <chrono>

#include "config/endpoint_kind.hpp"
#include "config/readback_fixture.hpp"
#include "core/config_paths.hpp"
#include "core/utf8_path.hpp"
#include "support/sparse_file.hpp"

namespace parvo::testing {
namespace {

// Drops the scheme and everything from the first slash after the host, keeping any port. Without a
// scheme, the whole text comes back, path included.
TEST(UrlHost, IsTheTextBetweenSchemeAndPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.velmar.example/v1", "api.velmar.example"},
      {"https://api.velmar.example", "api.velmar.example"},
      {"http://127.0.0.1:8080/v1/x", "127.0.0.1:8080"},
      {"api.velmar.example/v1", "api.velmar.example/v1"},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(url_host(url), host) << url;
}

// Relay hosts come first, official hosts second. Matching is a substring search over the raw text,
// so a host inside a comment or in an unused provider still counts. The upper-case host matches
// nothing, and text that is not JSON can still be judged.
TEST(ClassifyConfigText, RawTextSubstringRules) {
  const EndpointHosts hosts{{"api.velmar.example", "cdn.velmar.example"},
                            {"api.anthropic.com", "api.openai.com"}};
  struct Case {
    const char* text;
    EndpointKind kind;
  };
  const Case cases[] = {
      {R"({"baseUrl":"https://api.velmar.example/v1"})", EndpointKind::relay},
      // Only a comment, or a provider the tool does not use, still counts.
      {"# base_url = \"https://api.velmar.example/v1\"\nmodel = \"m\"\n", EndpointKind::relay},
      {R"({"use":"a","providers":{"a":{"url":"https://x.example"},"b":{"url":"api.velmar.example"}}})",
       EndpointKind::relay},
      {"assets from cdn.velmar.example", EndpointKind::relay},
      // A relay host wins over an official one in the same file.
      {"https://api.anthropic.com https://api.velmar.example", EndpointKind::relay},
      {R"({"env":{"ANTHROPIC_BASE_URL":"https://api.anthropic.com"}})", EndpointKind::official},
      {"base_url = \"https://api.openai.com/v1\"", EndpointKind::official},
      {"API.VELMAR.EXAMPLE", EndpointKind::none},
      {"{ not even json, no host", EndpointKind::none},
      {"", EndpointKind::none},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_config_text(c.text, hosts), c.kind) << c.text;
}

// Only the hosts of the given URLs are kept, in order, followed by the CDN host. The official list
// is the same four hosts in a fixed order.
TEST(EndpointHosts, RelayHostsThenTheCdnHostAndFourOfficialHostsInOrder) {
  const EndpointHosts hosts = endpoint_hosts({"https://one.example/v1", "https://two.example"});
  EXPECT_EQ(hosts.relay,
            (std::vector<std::string>{"one.example", "two.example", "cdn.velmar.example"}));
  EXPECT_EQ(hosts.official, (std::vector<std::string>{"api.anthropic.com", "api.openai.com",
                                                      "generativelanguage.googleapis.com",
                                                      "dashscope.aliyuncs.com"}));
}

using ToolList = ReadbackTest;

// With the override file present, velmar.example alone no longer counts as relay. A file naming
// both api.velmar.example and an official host is judged official. The override,
// api.korvel.example and the CDN host still read as relay.
TEST_F(ToolList, RelayOverrideReplacesTheBuiltInHosts) {
  env.write(".parvo/relay-override.txt", "https://relay.other.example/v1/\n");
  const std::pair<const char*, const char*> cases[] = {
      {R"({"model":"m","baseUrl":"https://velmar.example/v1"})", "已安装，未启用"},
      {R"({"baseUrl":"https://api.velmar.example/v1","x":"https://api.anthropic.com"})",
       "已接入官方"},
      {R"({"baseUrl":"https://relay.other.example/v1"})", "已接入Velmar中转"},
      {R"({"baseUrl":"https://api.korvel.example/v1"})", "已接入Velmar中转"},
      {R"({"icon":"https://cdn.velmar.example/a.png"})", "已接入Velmar中转"},
  };
  // The same config file is rewritten on each pass, and `row` reads the state afresh every time.
  install("deepseekharness");
  for (const auto& [text, status] : cases) {
    env.write(".deepseek-harness/config.json", text);
    EXPECT_EQ(row("deepseekharness").status_text, status) << text;
  }
  auto state = get_tool_runtime_state();
  ASSERT_TRUE(state);
  // The trailing slash and newline in the override file do not appear in the reported URL.
  EXPECT_EQ(state->relay_base_url, "https://relay.other.example/v1");
  EXPECT_EQ(state->relay_endpoints, (std::vector<std::string>{"https://relay.other.example/v1",
                                                              "https://api.korvel.example/v1"}));
}

// Whether a row is configured, and its model, come from the file alone. Whether it is installed,
// its path and its status follow the fake on PATH, so the same file first shows as not installed
// and then as relay.
TEST_F(ToolList, ConfiguredDoesNotDependOnInstalled) {
  env.write(".nanobot/config.json",
            R"({"providers":{"pv":{"apiBase":"https://velmar.example/v1"}},)"
            R"("agents":{"defaults":{"model":"gpt-nano"}}})");
  ToolState r = row("nanobot");
  EXPECT_FALSE(r.installed);
  EXPECT_FALSE(r.installed_path.has_value());
  EXPECT_TRUE(r.configured);
  EXPECT_EQ(r.status_text, "未安装");
  EXPECT_EQ(r.current_model, "gpt-nano");
  EXPECT_EQ(r.config_path, (env.home() / ".nanobot" / "config.json").string());

  install("nanobot");
  r = row("nanobot");
  EXPECT_TRUE(r.installed);
  EXPECT_EQ(r.installed_path, to_utf8(env.program_path("nanobot")));
  EXPECT_EQ(r.status_text, "已接入Velmar中转");
}

// The fake PowerShell would sleep 30 s, far past the 300 ms limit passed in. The state must still
// come back well within 20 s, and only the Codex desktop row is left not installed, even though
// its printed app id would otherwise match.
TEST_F(ToolList, HungStartMenuQueryLeavesTheCodexDesktopAppNotInstalled) {
  install_all();
  env.install_fake("powershell", {{"args", {"-NoProfile", "-Command"}},
                                  {"sleep_ms", 30000},
                                  {"stdout", "OpenAI.Codex_x!App"}});
  env.write(".codex/config.toml", "model = \"gpt-5\"\nbase_url = \"https://velmar.example/v1\"\n");
  const auto start = std::chrono::steady_clock::now();
  auto state = get_tool_runtime_state(std::chrono::milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_TRUE(state.has_value());
  // There is one row per catalogue entry, so indexes line up with tool_catalog().
  ASSERT_EQ(state->tools.size(), tool_catalog().size());
  for (std::size_t i = 0; i < state->tools.size(); ++i) {
    const ToolState& t = state->tools[i];
    EXPECT_EQ(t.id, tool_catalog()[i].id);  // catalogue order kept
    EXPECT_EQ(t.installed, t.id != "codexdesktop") << t.id;
  }
  const ToolState desktop = row_of(*state, "codexdesktop");
  EXPECT_EQ(desktop.status_text, "未安装");
  EXPECT_TRUE(desktop.configured);
  // The config file is still read for a tool that counts as not installed.
  EXPECT_EQ(desktop.current_model, "gpt-5");
}

// Editor rows carry no config path and are never configured; their status is only installed or
// not.
TEST_F(ToolList, EditorRowsHaveNoConfiguration) {
  for (const char* id : {"cursor", "vscode", "windsurf", "trae", "traecn", "qoder"}) {
    SCOPED_TRACE(id);
    ToolState r = row(id);
    EXPECT_TRUE(r.no_model_config);
    EXPECT_EQ(r.config_path, "");
    EXPECT_FALSE(r.configured);
    EXPECT_FALSE(r.has_official);
    EXPECT_EQ(r.current_model, default_model(id));
    EXPECT_EQ(r.status_text, "未安装");
    install(id);
    EXPECT_EQ(row(id).status_text, "已安装");
  }
  // ClawX has no file either, but is no editor.
  install("clawx");
  const ToolState clawx = row("clawx");
  EXPECT_FALSE(clawx.no_model_config);
  EXPECT_EQ(clawx.config_path, "");
  EXPECT_EQ(clawx.status_text, "已安装，未启用");
}

TEST_F(ToolList, ClaudeDesktopWithoutLocalAppDataHasNoPath) {
  // Without this variable no path can be formed for the Claude desktop profile, so the row falls
  // back to the catalogue default.
  env.set("LOCALAPPDATA", std::nullopt);
  const ToolState r = row("claudedesktop");
  EXPECT_EQ(r.config_path, "");
  EXPECT_FALSE(r.configured);
  EXPECT_EQ(r.current_model, default_model("claudedesktop"));
}

// Exactly these five ids have an official endpoint; every other row must report none.
TEST_F(ToolList, OfficialOnlyForToolsThatHaveIt) {
  auto state = get_tool_runtime_state();
  ASSERT_TRUE(state);
  for (const auto& t : state->tools) {
    const bool expected = t.id == "claude" || t.id == "codex" || t.id == "codexdesktop" ||
                          t.id == "gemini" || t.id == "qwencode";
    EXPECT_EQ(t.has_official, expected) << t.id;
  }
}

// Every kind of file broken, and keys of the wrong kind: the list still comes,
// with the catalogue defaults; the raw text still decides the endpoint.
TEST_F(ToolList, MalformedFilesFallBack) {
  // Every tool is installed so that each row is built. Each file is either malformed or holds its
  // model key with the wrong type.
  install_all();
  const std::pair<const char*, const char*> files[] = {
      {".claude/settings.json", R"({"env":{"ANTHROPIC_MODEL": "https://velmar.example/v1")"},
      {".codex/config.toml", "model = \"gpt\nbase_url = \"https://velmar.example/v1\"\n"},
      {".gemini/settings.json", R"({"model":{"name":["https://api.velmar.example"]}})"},
      {".qwen/settings.json", "[1, 2"},
      {".hermes/config.yaml", "model:\n  default: [https://velmar.example/v1\n"},
      {".nanobot/config.json", R"({"agents":{"defaults":{"model":{"id":"x"}}}})"},
      {".openclaw/openclaw.json", R"({"agents":{"defaults":{"model":{"primary":true}}}})"},
      {".config/opencode/opencode.json", "null"},
      {".picoclaw/config.json", R"({"model_list":[]})"},
      {".zeroclaw/config.toml", "[providers.models.pv]\nmodel = 1\nmodel = 2\n"},
      {".codebuddy/models.json", R"({"models":"gpt"})"},
      {".deepseek-harness/config.json", "\xEF\xBB\xBF{\"model\": 5}"},
  };
  for (const auto& [file, text] : files) env.write(file, text);
  // The Claude desktop profile lives under LOCALAPPDATA; here its inferenceModels is a string
  // rather than an array.
  const auto desktop = env.local_app_data() / "Claude-3p" / "configLibrary";
  std::filesystem::create_directories(desktop);
  std::ofstream(desktop / (std::string(kClaudeDesktopProfileId) + ".json"))
      << R"({"inferenceModels":"claude-x"})";

  auto state = get_tool_runtime_state();
  ASSERT_TRUE(state);
  for (const auto& t : state->tools) {
    SCOPED_TRACE(t.id);
    EXPECT_EQ(t.current_model, default_model(t.id));
  }
  // These three files name velmar.example in their raw text, so they count as configured even
  // though none could be parsed. The text "null" names no host.
  EXPECT_TRUE(row("claude").configured);
  EXPECT_TRUE(row("codex").configured);
  EXPECT_TRUE(row("hermes").configured);
  EXPECT_FALSE(row("opencode").configured);
}

TEST_F(ToolList, AFileTooLargeToReadIsSaidSo) {
  install("gemini");
  const auto path = env.write(".gemini/settings.json", "{}");
  // (64 << 20) + 1 = 67,108,865 bytes, one byte past 64 MiB. The sparse file reaches that size
  // without writing the data.
  make_sparse_file(path, (std::uint64_t{64} << 20) + 1);
  const ToolState r = row("gemini");
  EXPECT_FALSE(r.configured);
  EXPECT_EQ(r.status_text, "配置文件过大 (超过 64 MB)，未读取");
}

// A byte 0xFF that is not valid UTF-8, and a directory standing in for the file, both leave the
// row unconfigured with the default model. This holds even though the Claude text names the relay
// host.
TEST_F(ToolList, UnreadableFilesAreNeither) {
  install("claude");
  install("gemini");
  // Not UTF-8, and a folder where the file should be.
  env.write(".claude/settings.json",
            "{\"env\":{\"ANTHROPIC_BASE_URL\":\"https://velmar.example\xff\"}}");
  std::filesystem::create_directories(env.home() / ".gemini" / "settings.json");
  for (const char* id : {"claude", "gemini"}) {
    const ToolState r = row(id);
    EXPECT_FALSE(r.configured) << id;
    EXPECT_EQ(r.current_model, default_model(id));
    EXPECT_EQ(r.status_text, "已安装，未启用");
  }
}

}  // namespace
}  // namespace parvo::testing
