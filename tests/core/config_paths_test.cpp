/*
 * Tests how config_path resolves a tool id to its settings file under the profile folder set up by
 * TestEnv, and which ids it refuses. It also checks that the profile folder is read before the id.
 * The desktop-app id is resolved under LOCALAPPDATA instead, choosing between a fixed profile file
 * and a legacy file by which exists. The folder helpers choose a desktop folder under a base
 * directory: they take the fixed name when it is a real folder, or else the first folder in name
 * order that matches the name rule.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/config_paths.hpp"
#include "core/utf8_path.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

using testing::TestEnv;

// Ids match exactly, and some ids share one file, such as codex and codexdesktop, or codebuddy and
// workbuddy.
TEST(ConfigPath, EachToolsOwnFileUnderTheProfile) {
  TestEnv env;
  struct Case {
    const char* id;
    fs::path relative;
  };
  const Case cases[] = {
      {"claude", fs::path(".claude") / "settings.json"},
      {"codex", fs::path(".codex") / "config.toml"},
      {"codexdesktop", fs::path(".codex") / "config.toml"},
      {"gemini", fs::path(".gemini") / "settings.json"},
      {"opencode", fs::path(".config") / "opencode" / "opencode.json"},
      {"qwencode", fs::path(".qwen") / "settings.json"},
      {"openclaw", fs::path(".openclaw") / "openclaw.json"},
      {"zeroclaw", fs::path(".zeroclaw") / "config.toml"},
      {"picoclaw", fs::path(".picoclaw") / "config.json"},
      {"nanobot", fs::path(".nanobot") / "config.json"},
      {"hermes", fs::path(".hermes") / "config.yaml"},
      {"codebuddy", fs::path(".codebuddy") / "models.json"},
      {"workbuddy", fs::path(".codebuddy") / "models.json"},
      {"deepseekharness", fs::path(".deepseek-harness") / "config.json"},
      {"aider", fs::path(".aider.conf.yml")},
  };
  for (const auto& c : cases) {
    auto p = config_path(c.id);
    ASSERT_TRUE(p.has_value()) << c.id;
    EXPECT_EQ(*p, env.home() / c.relative) << c.id;
  }
  // Ids with no settings file, wrong case, empty or a trailing blank all give the same
  // unsupported-tool error.
  for (const char* id : {"cursor", "vscode", "windsurf", "trae", "traecn", "qoder", "clawx",
                         "Claude", "", "claude "}) {
    EXPECT_EQ(config_path(id).error(), "不支持的工具") << id;
  }
}

// With both profile variables removed, even the unsupported id cursor gets the profile error,
// which shows the profile is read first. claudedesktop does not use the profile, so it still
// resolves.
TEST(ConfigPath, UnreadableProfileFailsBeforeTheIdIsLookedAt) {
  TestEnv env;
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(config_path("claude").error(), "无法读取当前用户目录");
  EXPECT_EQ(config_path("cursor").error(), "无法读取当前用户目录");
  EXPECT_TRUE(config_path("claudedesktop").has_value());
}

// The fixed profile file is the answer while nothing exists, the legacy file once only it exists,
// and the profile file again once it exists too.
TEST(ConfigPath, ClaudeDesktopProfileFileThenLegacyFile) {
  TestEnv env;
  const fs::path library = env.local_app_data() / "Claude-3p" / "configLibrary";
  const fs::path profile = library / "6680b84f-3dc7-45b1-9c10-b9bbcf357291.json";
  const fs::path legacy = library / "parvo-relay.json";
  EXPECT_EQ(config_path("claudedesktop").value(), profile);
  fs::create_directories(library);
  std::ofstream(legacy) << "{}";
  EXPECT_EQ(config_path("claudedesktop").value(), legacy);
  std::ofstream(profile) << "{}";
  EXPECT_EQ(config_path("claudedesktop").value(), profile);

  // Without LOCALAPPDATA the desktop id has its own error text.
  env.set("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(config_path("claudedesktop").error(), "找不到 LOCALAPPDATA 目录");
}

TEST(ClaudeDesktopDir, FixedFolderElseFirstMatchingFolderByName) {
  TestEnv env;
  const fs::path base = env.root() / "local";
  fs::create_directories(base);
  // Neither variant present: the fixed names.
  EXPECT_EQ(claude_desktop_dirs(base),
            (std::vector<fs::path>{base / "Claude", base / "Claude-3p"}));

  // Files named Claude and Claude-3p do not count, so a search by name runs among the matching
  // folders.
  fs::create_directories(base / "Claude-3p-beta");
  fs::create_directories(base / "Claude Dev-3p");
  fs::create_directories(base / "ClaudeNext");
  std::ofstream(base / "Claude-3p") << "a file, not a folder";
  std::ofstream(base / "Claude") << "a file, not a folder";
  // A blank sorts before a hyphen; the standard variant never takes a -3p folder.
  EXPECT_EQ(claude_desktop_dir(base, true), base / "Claude Dev-3p");
  EXPECT_EQ(claude_desktop_dir(base, false), base / "ClaudeNext");

  // "Claude-3p-0" sorts after "Claude Dev-3p", so the choice is unchanged.
  fs::create_directories(base / "Claude-3p-0");
  EXPECT_EQ(claude_desktop_dir(base, true), base / "Claude Dev-3p");
  fs::remove(base / "Claude-3p");
  // Once Claude-3p is a real folder, the fixed name wins over every searched match.
  fs::create_directories(base / "Claude-3p");
  EXPECT_EQ(claude_desktop_dir(base, true), base / "Claude-3p");
  // A base that does not exist gives the fixed name rather than an error.
  EXPECT_EQ(claude_desktop_dir(env.root() / "missing", true), env.root() / "missing" / "Claude-3p");
}

TEST(ClaudeDesktopDir, NameRule) {
  TestEnv env;
  const fs::path base = env.root() / "names";
  struct Case {
    const char* name;
    bool standard;
    bool third_party;
  };
  // In these cases a name matches only if it starts with "Claude" or "Claude-3p" in that exact
  // case and at the start. "-3p" names are third-party only, so "claude-3p" and "MyClaude-3p"
  // match neither variant.
  const Case cases[] = {
      {"Claude", true, false},       {"Claud", false, false},         {"ClaudeNext", true, false},
      {"Claude-3p", false, true},    {"Claude-3p-beta", false, true}, {"claude-3p", false, false},
      {"MyClaude-3p", false, false},
  };
  for (const auto& c : cases) {
    fs::create_directories(base / c.name);
    EXPECT_EQ(is_claude_desktop_dir_name(base / c.name, false), c.standard) << c.name;
    EXPECT_EQ(is_claude_desktop_dir_name(base / c.name, true), c.third_party) << c.name;
  }
  // Only existing folders match: a file or a missing path fails even with a matching name.
  std::ofstream(base / "ClaudeFile") << "x";
  EXPECT_FALSE(is_claude_desktop_dir_name(base / "ClaudeFile", false));
  EXPECT_FALSE(is_claude_desktop_dir_name(base / "ClaudeMissing", false));
}

}  // namespace
}  // namespace parvo
