// Claude Code: ~/.claude/settings.json, then the onboarding flag in ~/.claude.json.
#include "config/endpoints.hpp"
#include "config/json/json_file.hpp"
#include "config/tool_json_dialect.hpp"
#include "config/tool_writers.hpp"
#include "core/config_paths.hpp"
#include "core/process.hpp"

namespace parvo {

WriteResult write_claude_code_config(const WriterInput& in) {
  auto settings = config_path("claude");
  if (!settings) return fail(settings.error());
  const Json patch = {
      {"model", in.model},
      {"env",
       {
           {"ANTHROPIC_BASE_URL", anthropic_base_url(in.base_url)},
           {"ANTHROPIC_AUTH_TOKEN", in.key},
           {"ANTHROPIC_MODEL", in.model},
           {"ANTHROPIC_DEFAULT_OPUS_MODEL", in.model},
           {"ANTHROPIC_DEFAULT_SONNET_MODEL", in.model},
           {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "claude-haiku-4-5-20251001"},
       }},
  };
  const json::Dialect dialect = tool_json_dialect("claude");
  if (auto merged = merge_json_file(*settings, patch, dialect); !merged) return merged;
  // Without this flag Claude Code asks for a log-in first; failing to set it
  // is not worth failing the apply.
  if (auto home = home_dir()) {
    (void)set_top_level_json(*home / ".claude.json", "hasCompletedOnboarding", true, dialect);
  }
  return {};
}

}  // namespace parvo
