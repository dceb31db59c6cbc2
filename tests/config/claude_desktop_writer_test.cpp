/*
 * Tests is_valid_desktop_model, which decides which model names are taken, and the claudedesktop
 * writer. The writer sets deploymentMode in the standard and third-party configs, writes a profile
 * under configLibrary and records it in the _meta.json index. Every file is read and checked
 * before any is written. A failed replace puts back the text of files already replaced; the tests
 * make that happen through the hook that set_replace_step_for_tests installs.
 */
#include "config/claude_desktop_writer.hpp"

#include <gtest/gtest.h>

#include "config/text/text_file.hpp"
#include "config/writer_fixture.hpp"
#include "core/os/os.hpp"
#include "core/utf8_path.hpp"

namespace parvo::testing {
namespace {

namespace fs = std::filesystem;

// The profile's file name is the same id that the index records as appliedId and as an entry id.
constexpr const char* kProfile =
    "AppData/Local/Claude-3p/configLibrary/"
    "6680b84f-3dc7-45b1-9c10-b9bbcf357291.json";
constexpr const char* kMeta = "AppData/Local/Claude-3p/configLibrary/_meta.json";
// kLegacy is an older profile file: its keys are carried into kProfile, and it is left on disk
// unchanged.
constexpr const char* kLegacy = "AppData/Local/Claude-3p/configLibrary/parvo-relay.json";
constexpr const char* kStandard = "AppData/Local/Claude/claude_desktop_config.json";
constexpr const char* kThirdParty = "AppData/Local/Claude-3p/claude_desktop_config.json";

class ClaudeDesktopWriter : public WriterTest {
 protected:
  // Always uses the key "sk-test" with no route or base; models, when given, is the list offered
  // as inferenceModels.
  Result<bool> desktop(const std::string& model,
                       const std::optional<std::vector<std::string>>& models = std::nullopt) {
    return apply("claudedesktop", "sk-test", model, std::nullopt, std::nullopt, models);
  }
};

TEST(DesktopModel, Validity) {
  const struct {
    const char* model;
    bool valid;
  } cases[] = {
      {"claude-sonnet-5", true},
      {" claude-x ", true},
      {"anthropic/claude-opus-4-8", true},
      {"claude-", false},
      {"Claude-sonnet-5", false},
      {"gpt-5.5", false},
      {"claude-sonnet-5[1m]", false},
      {"anthropic/", false},
      {"anthropic/gpt", false},
      {"", false},
  };
  // The cases show that names are trimmed and must begin with a lower-case "claude-" plus more
  // text, optionally after the shown prefix; other names, a capital C, a bracketed suffix and
  // empty input are refused.
  for (const auto& c : cases) EXPECT_EQ(is_valid_desktop_model(c.model), c.valid) << c.model;
}

TEST_F(ClaudeDesktopWriter, FirstUseCreatesEveryFile) {
  // The list is cleaned: blank and invalid names are dropped, and " claude-opus-4-8 " is dropped
  // as a duplicate after trimming, so three names stay, in their order.
  ASSERT_TRUE(desktop("claude-sonnet-5",
                      std::vector<std::string>{"claude-sonnet-5", " ", "gpt-5.5", "claude-opus-4-8",
                                               " claude-opus-4-8 ", "anthropic/claude-haiku-4-5"}));
  EXPECT_EQ(file(kStandard), "{\n  \"deploymentMode\": \"3p\"\n}");
  EXPECT_EQ(file(kThirdParty), "{\n  \"deploymentMode\": \"3p\"\n}");
  EXPECT_EQ(file(kProfile),
            "{\n"
            "  \"coworkEgressAllowedHosts\": [\n    \"*\"\n  ],\n"
            "  \"deploymentMode\": \"3p\",\n"
            "  \"disableDeploymentModeChooser\": true,\n"
            "  \"inferenceGatewayApiKey\": \"sk-test\",\n"
            "  \"inferenceGatewayAuthScheme\": \"bearer\",\n"
            "  \"inferenceGatewayBaseUrl\": \"https://velmar.example\",\n"
            "  \"inferenceModels\": [\n"
            "    \"claude-sonnet-5\",\n"
            "    \"claude-opus-4-8\",\n"
            "    \"anthropic/claude-haiku-4-5\"\n"
            "  ],\n"
            "  \"inferenceProvider\": \"gateway\"\n"
            "}");
  EXPECT_EQ(file(kMeta),
            "{\n  \"appliedId\": \"6680b84f-3dc7-45b1-9c10-b9bbcf357291\",\n  \"entries\": [\n"
            "    {\n      \"id\": \"6680b84f-3dc7-45b1-9c10-b9bbcf357291\",\n"
            "      \"name\": \"Parvo 中转\"\n    }\n  ]\n}");
}

TEST_F(ClaudeDesktopWriter, LegacyProfileAndIndexAreCarriedOver) {
  env.write(kLegacy,
            R"({"inferenceGatewayApiKey":"old","custom":1,"disableDeploymentModeChooser":false})");
  // The index keeps entries it does not own, even a bare string and a numeric id; the first legacy
  // entry becomes the new one and the second is dropped.
  env.write(kMeta, R"({"appliedId":"x","entries":[{"id":"other","name":"O"},"odd",{"id":7},)"
                   R"({"id":"parvo-relay","name":"old"},{"id":"parvo-relay"}]})");
  env.write(kStandard, R"({"mcpServers":{"fs":{}},"deploymentMode":"1p"})");
  ASSERT_TRUE(desktop("claude-x"));
  EXPECT_EQ(file(kLegacy),
            R"({"inferenceGatewayApiKey":"old","custom":1,"disableDeploymentModeChooser":false})");
  const Json profile = Json::parse(file(kProfile));
  EXPECT_EQ(profile["custom"], 1);
  // Values the user set in the legacy profile, such as disableDeploymentModeChooser false, win
  // over the true that a fresh profile gets.
  EXPECT_EQ(profile["disableDeploymentModeChooser"], false);
  EXPECT_EQ(profile["inferenceGatewayApiKey"], "sk-test");
  EXPECT_EQ(Json::parse(file(kMeta)),
            Json::parse(R"({"appliedId":"6680b84f-3dc7-45b1-9c10-b9bbcf357291","entries":[)"
                        R"({"id":"other","name":"O"},"odd",{"id":7},)"
                        R"({"id":"6680b84f-3dc7-45b1-9c10-b9bbcf357291","name":"Parvo 中转"}]})"));
  // The standard config keeps mcpServers, and only deploymentMode changes, from "1p" to "3p".
  EXPECT_EQ(Json::parse(file(kStandard)),
            Json::parse(R"({"mcpServers":{"fs":{}},"deploymentMode":"3p"})"));
}

TEST_F(ClaudeDesktopWriter, DuplicateProfileEntriesCollapseToTheFirst) {
  env.write(kMeta,
            R"({"entries":[{"id":"a"},{"id":"6680b84f-3dc7-45b1-9c10-b9bbcf357291","x":1},)"
            R"({"id":"parvo-relay"},{"id":"6680b84f-3dc7-45b1-9c10-b9bbcf357291"},{"id":"b"}]})");
  ASSERT_TRUE(desktop("claude-x"));
  // The first entry for the new id keeps its place and its "x"; the later copy and the legacy
  // entry go.
  EXPECT_EQ(Json::parse(file(kMeta))["entries"],
            Json::parse(R"([{"id":"a"},{"id":"6680b84f-3dc7-45b1-9c10-b9bbcf357291","x":1,)"
                        R"("name":"Parvo 中转"},{"id":"b"}])"));
}

TEST_F(ClaudeDesktopWriter, AnyBadFileStopsBeforeAnyWrite) {
  const struct {
    const char* path;
    const char* bytes;
    std::string prefix;
  } cases[] = {
      {kStandard, "{bad", "解析 JSON 失败 ("},
      {kStandard, "", "解析 JSON 失败 ("},
      {kThirdParty, "[]", "JSON 必须是对象: "},
      {kProfile, "{\"a\":1,}", "解析 JSON 失败 ("},
      {kLegacy, "3", "JSON 必须是对象: "},
      {kMeta, "{\"entries\":{}}", "entries 必须是数组: "},
      {kMeta, "{\"entries\":\"\xFF\"}", "读取文件失败 ("},
  };
  for (const auto& c : cases) {
    // Removed each round so that one case's files cannot reach the next.
    fs::remove_all(env.local_app_data());
    // Good versions of the files that come before, so the bad one is reached.
    env.write(kStandard, "{\"keep\":1}");
    env.write(kThirdParty, "{\"keep\":2}");
    env.write(c.path, c.bytes);
    const auto before = files();
    std::vector<std::string> bytes;
    for (const auto& f : before) bytes.push_back(file(f));
    auto r = desktop("claude-x");
    ASSERT_FALSE(r) << c.path << " " << c.bytes;
    EXPECT_TRUE(r.error().starts_with(c.prefix)) << r.error();
    // The message names the file with the system's separators.
    const std::string named = to_utf8((env.home() / c.path).make_preferred());
    // Only the part after the home is searched for, so the home's own form of path does not
    // matter.
    EXPECT_NE(r.error().find(named.substr(to_utf8(env.home()).size())), std::string::npos)
        << r.error();
    // The same files with the same bytes: nothing was written, not even the files read before the
    // bad one.
    ASSERT_EQ(files(), before);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(file(before[i]), bytes[i]);
  }
}

TEST_F(ClaudeDesktopWriter, RefusalsWriteNothing) {
  EXPECT_EQ(desktop("gpt-5.5").error(), "Claude Desktop 模型无效");
  EXPECT_EQ(desktop("claude-sonnet-5[1m]").error(), "Claude Desktop 模型无效");
  env.set("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(desktop("claude-x").error(), "找不到 LOCALAPPDATA 目录");
  env.set("LOCALAPPDATA", "");
  EXPECT_EQ(desktop("claude-x").error(), "找不到 LOCALAPPDATA 目录");
  EXPECT_TRUE(files().empty());
}

TEST_F(ClaudeDesktopWriter, ReplaceFailureGivesEarlierFilesTheirTextBack) {
  // The third replace (the profile) fails once the two configurations are
  // replaced: the one that existed gets its text back, the new one stays.
  env.write(kStandard, "{\"keep\": 1}");
  // The hook fails only the profile's replace and hands every other one to system_replace_step;
  // the previous hook is saved so it can be put back.
  auto previous = set_replace_step_for_tests(
      [](const fs::path& source, const fs::path& target,
         const std::optional<std::string>* expected) -> std::expected<bool, std::string> {
        if (target.filename() == fs::path(kProfile).filename()) {
          return std::unexpected(std::string("磁盘已满"));
        }
        return system_replace_step(source, target, expected);
      });
  auto r = desktop("claude-x");
  // Restored before any assertion, so a failing check cannot leave the hook in place for later
  // tests.
  set_replace_step_for_tests(previous);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("写入失败: 无法写入文件 ")) << r.error();
  EXPECT_TRUE(r.error().ends_with(to_utf8(fs::path(kProfile).filename()) + ": 磁盘已满"))
      << r.error();
  EXPECT_EQ(file(kStandard), "{\"keep\": 1}");
  EXPECT_EQ(file(kThirdParty), "{\n  \"deploymentMode\": \"3p\"\n}");
  // The index comes after the profile in the replace order, so neither of them exists after the
  // failure.
  EXPECT_FALSE(exists(kProfile));
  EXPECT_FALSE(exists(kMeta));
  for (const auto& f : files()) EXPECT_EQ(to_utf8(f).find(".parvo-tmp"), std::string::npos);
}

}  // namespace
}  // namespace parvo::testing
