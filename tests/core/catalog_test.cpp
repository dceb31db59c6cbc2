/*
 * These tests pin the tool and runtime catalogs that other code reads by field. They check the
 * exact order of ids, chosen fields of chosen rows, and which rows lack a launch command. They
 * also check the candidate path templates, both in order and in shape, and that lookup by id
 * matches only exact bytes. The runtime rows are compared index by index, so their order is part
 * of what is pinned.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/catalog.hpp"

namespace parvo {
namespace {

// Works on any range whose elements have an id member and keeps their order, so the caller can
// compare order as well as membership.
std::vector<std::string> ids_of(const auto& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

TEST(ToolCatalog, TwentyTwoToolsInTheirFixedOrder) {
  // Vector equality checks both count and order, so adding, dropping or reordering any row fails
  // here.
  EXPECT_EQ(
      ids_of(tool_catalog()),
      (std::vector<std::string>{
          "claude",          "codex",    "gemini",    "opencode", "qwencode",      "openclaw",
          "zeroclaw",        "picoclaw", "nanobot",   "hermes",   "claudedesktop", "codexdesktop",
          "cursor",          "vscode",   "windsurf",  "trae",     "traecn",        "codebuddy",
          "deepseekharness", "qoder",    "workbuddy", "clawx"}));
}

TEST(ToolCatalog, RowsThatOtherPartsReadByField) {
  struct Case {
    const char* id;
    const char* name;
    const char* category;
    const char* model;
    const char* command;
  };
  // An empty string pins the field as empty: some rows have no default model, and desktop rows
  // have no command.
  const Case cases[] = {
      {"claude", "Claude Code", "CLI Code", "anthropic/claude-sonnet-4.6", "claude"},
      {"qwencode", "Qwen Code", "CLI Code", "openai/gpt-5.5", "qwen"},
      {"openclaw", "OpenClaw", "Agents", "anthropic/claude-sonnet-4.6", "openclaw"},
      {"claudedesktop", "Claude 桌面端", "Desktop", "claude-sonnet-4-6", ""},
      {"codexdesktop", "Codex (ChatGPT)", "Desktop", "gpt-5.5", ""},
      {"vscode", "VS Code", "IDE", "", "code"},
      {"traecn", "Trae 国内版", "IDE", "", "trae-cn"},
      {"codebuddy", "CodeBuddy Code", "CLI Code", "gpt-5.5", "codebuddy"},
      {"deepseekharness", "DeepSeek Harness", "CLI Code", "deepseek-v4-pro", "dsh"},
      {"workbuddy", "WorkBuddy", "Desktop", "", ""},
  };
  const auto catalog = tool_catalog();
  for (const auto& c : cases) {
    auto row = find_tool(catalog, c.id);
    // Asserting first keeps the later lines from dereferencing an empty result.
    ASSERT_TRUE(row.has_value()) << c.id;
    EXPECT_EQ(row->name, c.name) << c.id;
    EXPECT_EQ(row->category, c.category) << c.id;
    EXPECT_EQ(row->default_model, c.model) << c.id;
    EXPECT_EQ(row->command, c.command) << c.id;
  }
}

TEST(ToolCatalog, OnlyTheFourDesktopApplicationsLackACommand) {
  std::vector<std::string> without;
  for (const auto& t : tool_catalog()) {
    if (t.command.empty()) without.push_back(t.id);
  }
  // The rows without a command appear in catalog order, so this also pins where those four sit.
  EXPECT_EQ(without,
            (std::vector<std::string>{"claudedesktop", "codexdesktop", "workbuddy", "clawx"}));
  // find_tool is dereferenced without a check because the row's presence is already pinned above.
  EXPECT_TRUE(find_tool(tool_catalog(), "codexdesktop")->candidate_paths.empty());
}

TEST(ToolCatalog, CandidateTemplatesInTryingOrder) {
  const auto catalog = tool_catalog();
  // The first template names one exact install directory; the second tries any directory matching
  // the wildcard. The earlier entry wins, so the pinned version is tried before the pattern.
  EXPECT_EQ(find_tool(catalog, "claudedesktop")->candidate_paths,
            (std::vector<std::string>{"%LOCALAPPDATA%/AnthropicClaude/app-2.26454.2/claude.exe",
                                      "%LOCALAPPDATA%/AnthropicClaude/app-*/claude.exe",
                                      "%LOCALAPPDATA%/AnthropicClaude/claude.exe",
                                      "%LOCALAPPDATA%/Programs/Claude/Claude.exe"}));
  EXPECT_EQ(find_tool(catalog, "codebuddy")->candidate_paths,
            (std::vector<std::string>{
                "%LOCALAPPDATA%/parvo-node/node-v22.20.0-win-x64/codebuddy.cmd",
                "%APPDATA%/npm/codebuddy.cmd", "%USERPROFILE%/.local/bin/codebuddy.exe",
                "%LOCALAPPDATA%/pnpm/codebuddy.cmd", "%USERPROFILE%/.bun/bin/codebuddy.exe"}));
  // Only the count is pinned for this row, so its templates can change as long as there stay
  // seven.
  EXPECT_EQ(find_tool(catalog, "opencode")->candidate_paths.size(), 7u);
  // At most one "*" per template, and every row but codexdesktop has some.
  for (const auto& t : catalog) {
    // This holds in both directions: codexdesktop has no templates, and every other row has at
    // least one.
    EXPECT_EQ(t.candidate_paths.empty(), t.id == "codexdesktop") << t.id;
    for (const auto& p : t.candidate_paths) {
      EXPECT_LE(std::count(p.begin(), p.end(), '*'), 1) << p;
      // Templates use forward slashes only, with %VAR% placeholders for environment folders.
      EXPECT_EQ(p.find('\\'), std::string::npos) << p;
    }
  }
}

TEST(FindTool, ExactBytesOnly) {
  const auto catalog = tool_catalog();
  EXPECT_TRUE(find_tool(catalog, "claude").has_value());
  // Case changes, surrounding spaces, the empty id and unknown ids all miss, because matching is
  // by exact bytes.
  for (const char* id : {"Claude", " claude", "claude ", "", "aider", "CLAUDE"}) {
    EXPECT_FALSE(find_tool(catalog, id).has_value()) << '"' << id << '"';
  }
  // The harness row is found by its own lookup, and an empty catalog yields nothing rather than a
  // default row.
  auto harness = find_harness_tool(catalog);
  ASSERT_TRUE(harness.has_value());
  EXPECT_EQ(harness->id, "deepseekharness");
  EXPECT_EQ(harness->command, "dsh");
  EXPECT_FALSE(find_harness_tool({}).has_value());
}

TEST(RuntimeCatalog, FiveRuntimesWithTheirCommands) {
  struct Case {
    const char* id;
    const char* name;
    const char* command;
    std::vector<std::string> alt;
    const char* version_arg;
    bool can_install;
  };
  const Case cases[] = {
      {"node", "Node.js", "node", {}, "-v", true},
      {"python", "Python", "python", {"py", "python3"}, "--version", true},
      {"rust", "Rust", "cargo", {}, "--version", true},
      {"go", "Go", "go", {}, "version", true},
      {"winget", "winget", "winget", {}, "--version", false},
  };
  const auto rows = runtime_catalog();
  // The sizes are checked first, so indexing cases[i] stays in bounds and a missing or extra
  // runtime fails at once.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, cases[i].id);
    EXPECT_EQ(rows[i].name, cases[i].name);
    EXPECT_EQ(rows[i].command, cases[i].command);
    // Alternative commands are held in order; only the python row has any, with py tried before
    // python3.
    EXPECT_EQ(rows[i].alt_commands, cases[i].alt);
    EXPECT_EQ(rows[i].version_arg, cases[i].version_arg);
    // can_install is false only for the last row; the other four are true.
    EXPECT_EQ(rows[i].can_install, cases[i].can_install);
  }
  // Notes are spot-checked on rows 0, 2 and 4 by index, which depends on the order pinned above.
  EXPECT_EQ(rows[0].note, "命令行工具(Claude/Codex/Gemini 等)需要");
  EXPECT_EQ(rows[2].note, "可选，少数源码编译型工具用");
  EXPECT_EQ(rows[4].note, "Windows 应用安装器(自动装环境/编辑器靠它)");
  EXPECT_EQ(rows[0].candidate_paths,
            (std::vector<std::string>{"%LOCALAPPDATA%/parvo-node/node-v22.20.0-win-x64/node.exe",
                                      "%ProgramFiles%/nodejs/node.exe",
                                      "%ProgramFiles(x86)%/nodejs/node.exe"}));
  // Only the number of templates is pinned for row 3, the go row.
  EXPECT_EQ(rows[3].candidate_paths.size(), 5u);
}

}  // namespace
}  // namespace parvo
