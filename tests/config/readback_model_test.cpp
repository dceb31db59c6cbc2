// The model each tool's file names, in the tool's own format; anything else
// gives nothing, so the caller shows the catalogue default.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/config_model.hpp"

namespace parvo {
namespace {

struct Case {
  const char* tool;
  const char* text;
  std::optional<std::string> model;
};

const Case kCases[] = {
    // Claude Code: env → ANTHROPIC_MODEL, taken as it stands.
    {"claude", R"({"env":{"ANTHROPIC_MODEL":"claude-opus-4-8"}})", "claude-opus-4-8"},
    {"claude", R"({"env":{"ANTHROPIC_MODEL":""}})", ""},
    {"claude", R"({"env":{"ANTHROPIC_MODEL":"  spaced  "}})", "  spaced  "},
    {"claude", R"({"env":{}})", std::nullopt},
    {"claude", R"({"env":{"ANTHROPIC_MODEL":5}})", std::nullopt},
    {"claude", R"({"env":"ANTHROPIC_MODEL"})", std::nullopt},
    {"claude", R"({"model":"opus"})", std::nullopt},
    {"claude", R"(["env"])", std::nullopt},
    {"claude", R"({"env":{"ANTHROPIC_MODEL":"x"})", std::nullopt},
    {"claude", "", std::nullopt},
    // Codex: the root table's `model`, not one inside a table.
    {"codex", "model = \"gpt-5.5\"\n[model_providers.pv]\nname = \"PV\"\n", "gpt-5.5"},
    {"codexdesktop", "# note\nmodel = 'gpt-lit'\n", "gpt-lit"},
    {"codex", "model = 5\n", std::nullopt},
    {"codex", "[profile]\nmodel = \"gpt\"\n", std::nullopt},
    {"codex", "[model]\nname = \"gpt\"\n", std::nullopt},
    {"codex", "model = \"gpt\"\nmodel = \"again\"\n", std::nullopt},
    {"codex", "model = \n", std::nullopt},
    // Gemini and Qwen: model → name.
    {"gemini", R"({"model":{"name":"gemini-3.5-pro"}})", "gemini-3.5-pro"},
    {"gemini", R"({"model":"gemini-3.5-pro"})", std::nullopt},
    {"qwencode", R"({"model":{"name":"qwen3"},"env":{"OPENAI_MODEL":"other"}})", "qwen3"},
    {"qwencode", R"({"model":{"name":null}})", std::nullopt},
    // Hermes: model → default, YAML tags looked through.
    {"hermes", "model:\n  default: gpt-5.5\n", "gpt-5.5"},
    {"hermes", "model:\n  default: \"5\"\n", "5"},
    {"hermes", "model:\n  default: !!str 5\n", "5"},
    {"hermes", "model:\n  default: !custom gpt-tagged\n", "gpt-tagged"},
    {"hermes", "model: !wrapped\n  default: gpt-inner\n", "gpt-inner"},
    {"hermes", "model:\n  default: ''\n", ""},
    {"hermes", "model:\n  default: 5\n", std::nullopt},
    {"hermes", "model:\n  default: 1.5e3\n", std::nullopt},
    {"hermes", "model:\n  default: true\n", std::nullopt},
    {"hermes", "model:\n  default: ~\n", std::nullopt},
    {"hermes", "model:\n  default:\n", std::nullopt},
    {"hermes", "model:\n  default: [a]\n", std::nullopt},
    {"hermes", "model: gpt-5.5\n", std::nullopt},
    {"hermes", "- model\n", std::nullopt},
    {"hermes", "model: [unclosed\n", std::nullopt},
    {"hermes", "model:\n  default: a\n default: b\n", std::nullopt},
    // Nanobot: agents → defaults → model.
    {"nanobot", R"({"agents":{"defaults":{"model":"gpt-nano","provider":"pv"}}})", "gpt-nano"},
    {"nanobot", R"({"agents":{"defaults":[]}})", std::nullopt},
    // OpenClaw and OpenCode: after the last slash.
    {"openclaw", R"({"agents":{"defaults":{"model":{"primary":"pv/gpt-5.5"}}}})", "gpt-5.5"},
    {"openclaw", R"({"agents":{"defaults":{"model":"pv/gpt-5.5"}}})", std::nullopt},
    {"opencode", R"({"model":"pv/gpt-5.5"})", "gpt-5.5"},
    {"opencode", R"({"model":"a/b/gpt"})", "gpt"},
    {"opencode", R"({"model":"gpt-5.5"})", "gpt-5.5"},
    {"opencode", R"({"model":"pv/"})", ""},
    // PicoClaw: the first element of model_list only.
    {"picoclaw", R"({"model_list":[{"model":"gpt-pico"},{"model":"second"}]})", "gpt-pico"},
    {"picoclaw", R"({"model_list":[]})", std::nullopt},
    {"picoclaw", R"({"model_list":["x",{"model":"later"}]})", std::nullopt},
    {"picoclaw", R"({"model_list":[{"name":"x"},{"model":"later"}]})", std::nullopt},
    {"picoclaw", R"({"model_list":{"model":"x"}})", std::nullopt},
    // ZeroClaw: providers → models → pv → model, header or inline tables.
    {"zeroclaw", "default_model = \"pv\"\n[providers.models.pv]\nmodel = \"gpt-zero\"\n",
     "gpt-zero"},
    {"zeroclaw", "providers = { models = { pv = { model = \"gpt-inline\" } } }\n", "gpt-inline"},
    {"zeroclaw", "[providers.models.other]\nmodel = \"x\"\n", std::nullopt},
    {"zeroclaw", "[providers.models.pv]\nmodel = [\"x\"]\n", std::nullopt},
    {"zeroclaw", "[providers.models.pv\nmodel = \"x\"\n", std::nullopt},
    // CodeBuddy and WorkBuddy share the models file: the first model's id.
    {"codebuddy", R"({"models":[{"id":"gpt-buddy"}],"availableModels":["x"]})", "gpt-buddy"},
    {"workbuddy", R"({"models":[{"id":"gpt-buddy"}]})", "gpt-buddy"},
    {"codebuddy", R"({"models":[{"id":7}]})", std::nullopt},
    // DeepSeek Harness: the top-level model.
    {"deepseekharness", R"({"model":"deepseek-v4-pro"})", "deepseek-v4-pro"},
    {"deepseekharness", R"({"model":null})", std::nullopt},
    // Claude desktop: the first inference model, a string.
    {"claudedesktop", R"({"inferenceModels":["claude-a","claude-b"]})", "claude-a"},
    {"claudedesktop", R"({"inferenceModels":[{"id":"claude-a"}]})", std::nullopt},
    {"claudedesktop", R"({"inferenceModels":[]})", std::nullopt},
    // Tools whose files are not read for a model.
    {"cursor", R"({"model":"x"})", std::nullopt},
    {"clawx", R"({"model":"x"})", std::nullopt},
    {"Claude", R"({"env":{"ANTHROPIC_MODEL":"x"}})", std::nullopt},
};

TEST(ConfigModel, TakesTheValueAtEachToolsKeyAndNothingElse) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.tool) + ": " + c.text);
    EXPECT_EQ(model_in_config(c.tool, c.text), c.model);
  }
}

}  // namespace
}  // namespace parvo
