/*
 * Tests the JSON writers of the agent tools through the WriterTest fixture, where apply writes a
 * tool's profile under a test home and file reads the bytes back. A fresh home must give exact
 * bytes for each tool, and an existing file must keep the keys a writer leaves alone. The
 * codebuddy and workbuddy tools share one models.json, in which the writer keeps a single entry of
 * its own ahead of the user's. A file that is not an object, or the official route, must leave
 * every file as it was.
 */
#include <gtest/gtest.h>

#include "config/writer_fixture.hpp"
#include "core/config_paths.hpp"
#include "core/utf8_path.hpp"

namespace parvo::testing {
namespace {

using AgentJsonWriters = WriterTest;

// The expected bytes show the output form for a new file: keys in sorted order, two-space indent
// and no final newline. Tools differ in how they name the model: some keep "vendor/gpt-5.5" whole,
// openclaw and opencode refer to it through "pv/", and codebuddy's url is the base with
// "/chat/completions" added.
TEST_F(AgentJsonWriters, FreshProfileBytes) {
  const struct {
    std::string tool, path, bytes;
  } cases[] = {
      {"nanobot", ".nanobot/config.json",
       "{\n  \"agents\": {\n    \"defaults\": {\n      \"model\": \"vendor/gpt-5.5\",\n"
       "      \"provider\": \"pv\"\n    }\n  },\n  \"providers\": {\n    \"pv\": {\n"
       "      \"apiBase\": \"https://velmar.example/v1\",\n      \"apiKey\": \"sk-test\"\n"
       "    }\n  }\n}"},
      {"openclaw", ".openclaw/openclaw.json",
       "{\n  \"agents\": {\n    \"defaults\": {\n      \"model\": {\n        \"fallbacks\": [],\n"
       "        \"primary\": \"pv/gpt-5.5\"\n      }\n    }\n  },\n  \"models\": {\n"
       "    \"providers\": {\n      \"pv\": {\n        \"api\": \"openai-completions\",\n"
       "        \"apiKey\": \"sk-test\",\n        \"baseUrl\": \"https://velmar.example/v1\",\n"
       "        \"models\": [\n          {\n            \"id\": \"gpt-5.5\",\n"
       "            \"name\": \"gpt-5.5\"\n          }\n        ]\n      }\n    }\n  }\n}"},
      {"opencode", ".config/opencode/opencode.json",
       "{\n  \"$schema\": \"https://opencode.ai/config.json\",\n  \"model\": \"pv/gpt-5.5\",\n"
       "  \"provider\": {\n    \"pv\": {\n      \"models\": {\n        \"gpt-5.5\": {\n"
       "          \"name\": \"gpt-5.5\"\n        }\n      },\n      \"name\": \"PV\",\n"
       "      \"npm\": \"@ai-sdk/openai-compatible\",\n      \"options\": {\n"
       "        \"apiKey\": \"sk-test\",\n        \"baseURL\": \"https://velmar.example/v1\"\n"
       "      }\n    }\n  }\n}"},
      {"picoclaw", ".picoclaw/config.json",
       "{\n  \"agents\": {\n    \"defaults\": {\n      \"model_name\": \"pv\"\n    }\n  },\n"
       "  \"model_list\": [\n    {\n      \"api_base\": \"https://velmar.example/v1\",\n"
       "      \"api_keys\": [\n        \"sk-test\"\n      ],\n      \"model\": "
       "\"vendor/gpt-5.5\",\n"
       "      \"model_name\": \"pv\",\n      \"provider\": \"openai\"\n    }\n  ]\n}"},
      {"deepseekharness", ".deepseek-harness/config.json",
       "{\n  \"apiKey\": \"sk-test\",\n  \"baseUrl\": \"https://velmar.example/v1\",\n"
       "  \"model\": \"vendor/gpt-5.5\",\n  \"provider\": \"openai-compatible\"\n}"},
      {"codebuddy", ".codebuddy/models.json",
       "{\n  \"availableModels\": [\n    \"vendor/gpt-5.5\"\n  ],\n  \"models\": [\n    {\n"
       "      \"apiKey\": \"sk-test\",\n      \"id\": \"vendor/gpt-5.5\",\n"
       "      \"maxInputTokens\": 128000,\n      \"maxOutputTokens\": 8192,\n"
       "      \"name\": \"vendor/gpt-5.5\",\n      \"supportsToolCall\": true,\n"
       "      \"url\": \"https://velmar.example/v1/chat/completions\",\n"
       "      \"vendor\": \"OpenAI\"\n    }\n  ]\n}"},
  };
  for (const auto& c : cases) {
    // The home is not reset between cases; each case reads back only its own tool's path, and the
    // paths all differ.
    ASSERT_TRUE(apply(c.tool, "sk-test", "vendor/gpt-5.5")) << c.tool;
    EXPECT_EQ(file(c.path), c.bytes) << c.tool;
  }
}

// Not every untouched key survives: opencode drops defaultProvider and defaultModel, picoclaw
// replaces the whole model_list with one entry, and openclaw resets fallbacks and replaces pv's
// models list, while keys elsewhere, such as nanobot's other provider or pv's "x", stay.
TEST_F(AgentJsonWriters, ExistingFilesKeepWhatIsNotWritten) {
  const struct {
    std::string tool, path, before, model;
    Json after;  // the whole object read back
  } cases[] = {
      {"nanobot", ".nanobot/config.json",
       R"({"providers":{"other":{"apiKey":"o"},"pv":{"apiKey":"old","x":1}},)"
       R"("agents":{"defaults":{"temperature":0.2,"model":"old"}},"tools":[1]})",
       "m1",
       Json::parse(R"({"providers":{"other":{"apiKey":"o"},"pv":{"apiKey":"sk-test","x":1,)"
                   R"("apiBase":"https://velmar.example/v1"}},"agents":{"defaults":)"
                   R"({"temperature":0.2,"model":"m1","provider":"pv"}},"tools":[1]})")},
      {"openclaw", ".openclaw/openclaw.json",
       R"({"agents":{"defaults":{"model":{"primary":"x/y","fallbacks":["a","b"]},"w":1}},)"
       R"("models":{"providers":{"pv":{"models":[{"id":"a"},{"id":"b"}]},"k":{}}}})",
       "m1",
       Json::parse(R"({"agents":{"defaults":{"model":{"primary":"pv/m1","fallbacks":[]},"w":1}},)"
                   R"("models":{"providers":{"k":{},"pv":{"models":[{"id":"m1","name":"m1"}],)"
                   R"("api":"openai-completions","apiKey":"sk-test",)"
                   R"("baseUrl":"https://velmar.example/v1"}}}})")},
      {"picoclaw", ".picoclaw/config.json",
       R"({"model_list":[{"model_name":"a"},{"model_name":"b"},{"model_name":"c"}],)"
       R"("agents":{"defaults":{"model_name":"a","max_tokens":9}}})",
       "m1",
       Json::parse(R"({"model_list":[{"model_name":"pv","provider":"openai","model":"m1",)"
                   R"("api_keys":["sk-test"],"api_base":"https://velmar.example/v1"}],)"
                   R"("agents":{"defaults":{"model_name":"pv","max_tokens":9}}})")},
      {"deepseekharness", ".deepseek-harness/config.json",
       R"({"theme":"dark","model":"old","nested":{"a":[]}})", "m1",
       Json::parse(R"({"theme":"dark","model":"m1","nested":{"a":[]},"apiKey":"sk-test",)"
                   R"("baseUrl":"https://velmar.example/v1","provider":"openai-compatible"})")},
      {"opencode", ".config/opencode/opencode.json",
       R"({"defaultProvider":"x","defaultModel":"y","theme":"t",)"
       R"("provider":{"pv":{"models":{"first":{"name":"first"}}},"other":{}}})",
       "m1",
       Json::parse(R"({"$schema":"https://opencode.ai/config.json","model":"pv/m1","theme":"t",)"
                   R"("provider":{"other":{},"pv":{"models":{"first":{"name":"first"},)"
                   R"("m1":{"name":"m1"}},"name":"PV","npm":"@ai-sdk/openai-compatible",)"
                   R"("options":{"apiKey":"sk-test","baseURL":"https://velmar.example/v1"}}}})")},
  };
  for (const auto& c : cases) {
    env.write(c.path, c.before);
    ASSERT_TRUE(apply(c.tool, "sk-test", c.model)) << c.tool;
    // Compared as parsed values, so the order of keys in the rewritten file does not matter here.
    EXPECT_EQ(Json::parse(file(c.path)), c.after) << c.tool;
  }
}

TEST_F(AgentJsonWriters, CodeBuddyModelsKeepTheUsersOwnWithParvosFirst) {
  // A model added by hand, and another key of the file.
  env.write(".codebuddy/models.json",
            R"({"models":[{"id":"mine","name":"Mine","vendor":"OpenAI","apiKey":"u",)"
            R"("url":"https://mine.example/v1/chat/completions"}],)"
            R"("availableModels":["mine"],"theme":"x"})");
  // workbuddy writes the same .codebuddy/models.json; the base loses its trailing slash before
  // "/chat/completions" is added, which gives the url checked below.
  ASSERT_TRUE(apply("workbuddy", "k1", "m1", std::nullopt, "https://api.korvel.example/v1/"));
  const Json first = Json::parse(file(".codebuddy/models.json"));
  ASSERT_EQ(first["models"].size(), 2u);
  EXPECT_EQ(first["models"][0]["id"], "m1");
  EXPECT_EQ(first["models"][0]["url"], "https://api.korvel.example/v1/chat/completions");
  EXPECT_EQ(first["models"][1]["id"], "mine");
  // The new id goes first in availableModels and the user's "mine" follows; the unrelated "theme"
  // key is kept.
  EXPECT_EQ(first["availableModels"], Json::array({"m1", "mine"}));
  EXPECT_EQ(first["theme"], "x");
  // The same model again replaces only Parvo's earlier entry for it; a
  // user's entry under that id stays, behind Parvo's.
  Json with_copy = first;
  // A hand-made entry reusing the id "m1" is put after the writer's own entry, to show the writer
  // replaces only its own.
  with_copy["models"].push_back({{"id", "m1"}, {"name", "by hand"}});
  env.write(".codebuddy/models.json", with_copy.dump());
  ASSERT_TRUE(apply("codebuddy", "k2", "m1"));
  const Json second = Json::parse(file(".codebuddy/models.json"));
  ASSERT_EQ(second["models"].size(), 3u);
  EXPECT_EQ(second["models"][0]["apiKey"], "k2");
  EXPECT_EQ(second["models"][1]["id"], "mine");
  EXPECT_EQ(second["models"][2]["name"], "by hand");
  // availableModels keeps a single "m1" even though two entries now carry that id.
  EXPECT_EQ(second["availableModels"], Json::array({"m1", "mine"}));
  // Another model takes the place of Parvo's earlier one; the user's entry
  // under the earlier id stays, and so does that id.
  ASSERT_TRUE(apply("codebuddy", "k3", "m3"));
  const Json third = Json::parse(file(".codebuddy/models.json"));
  ASSERT_EQ(third["models"].size(), 3u);
  EXPECT_EQ(third["models"][0]["id"], "m3");
  EXPECT_EQ(third["models"][1]["id"], "mine");
  EXPECT_EQ(third["models"][2]["name"], "by hand");
  // "m1" stays listed because the hand-made entry still uses it, and the new "m3" goes first.
  EXPECT_EQ(third["availableModels"], Json::array({"m3", "m1", "mine"}));
  // A file that does not read is kept, not replaced.
  env.write(".codebuddy/models.json", "not even json");
  // Text that does not parse makes apply fail, and the file keeps its bytes.
  EXPECT_FALSE(apply("codebuddy", "k", "m"));
  EXPECT_EQ(file(".codebuddy/models.json"), "not even json");
}

TEST_F(AgentJsonWriters, CodeBuddyKeepsOneParvoEntryOverManyModels) {
  env.write(".codebuddy/models.json",
            R"({"models":[{"id":"mine","name":"Mine","vendor":"OpenAI","apiKey":"u",)"
            R"("url":"https://mine.example/v1/chat/completions"}],"availableModels":["mine"]})");
  // Even i runs workbuddy and odd i runs codebuddy, so the last run, i = 59, is codebuddy; each
  // tool must find and replace the same earlier entry rather than add one every time.
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    // The "-end" suffix makes each key's text unique: without it, a search for "sk-key-5" would
    // also match inside "sk-key-59".
    ASSERT_TRUE(apply(i % 2 ? "codebuddy" : "workbuddy", "sk-key-" + n + "-end", "model-" + n));
  }
  const std::string text = file(".codebuddy/models.json");
  const Json v = Json::parse(text);
  ASSERT_EQ(v["models"].size(), 2u) << text;
  EXPECT_EQ(v["models"][0]["id"], "model-59");
  EXPECT_EQ(v["models"][0]["apiKey"], "sk-key-59-end");
  EXPECT_EQ(v["models"][1]["apiKey"], "u");
  EXPECT_EQ(v["availableModels"], Json::array({"model-59", "mine"}));
  // No key Parvo wrote before stays anywhere in the file.
  EXPECT_EQ(text.find("sk-key-58-end"), std::string::npos);
  EXPECT_EQ(text.find("sk-key-0-end"), std::string::npos);
}

TEST_F(AgentJsonWriters, NotAnObjectStopsEveryMergingWriter) {
  for (const std::string tool :
       {"nanobot", "openclaw", "opencode", "picoclaw", "deepseekharness"}) {
    // config_path gives an absolute path, while env.write and file take paths relative to the test
    // home.
    auto path = config_path(tool);
    ASSERT_TRUE(path);
    const auto rel = std::filesystem::relative(*path, env.home());
    env.write(rel, "[\"x\"]");
    auto r = apply(tool);
    ASSERT_FALSE(r) << tool;
    // A top-level array is refused, the error names the file's path, and the file keeps its bytes.
    EXPECT_EQ(r.error(), "JSON 必须是对象: " + to_utf8(*path));
    EXPECT_EQ(file(rel), "[\"x\"]");
  }
}

TEST_F(AgentJsonWriters, OfficialRouteIsRefused) {
  // codebuddy and workbuddy are refused here too, although they are not in the list above.
  for (const std::string tool : {"nanobot", "openclaw", "opencode", "picoclaw", "deepseekharness",
                                 "codebuddy", "workbuddy"}) {
    auto r = apply(tool, "k", "m", "official");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "该工具没有官方接口") << tool;
  }
  // Refusal comes before any file is made, so the home stays empty across all seven tools.
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace parvo::testing
