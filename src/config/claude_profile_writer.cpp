/*
 * Builds a tool's settings profile from role rows and extra switches, then merges it into the
 * tool's settings JSON file. write_claude_profile checks the roles and reads the file before
 * anything is written. It then assembles an `env` object and a `parvo` section, and hands
 * edit_json_file an edit lambda that may run again on the file's fresh contents. Inside that
 * lambda, merge_common_config lays the user's common configuration over the patch, and the patch
 * is then merged into the file. After the write, a top-level onboarding flag is set in the home
 * directory's .claude.json, and any failure there is ignored.
 */
#include "config/claude_profile_writer.hpp"

#include "config/claude_env.hpp"
#include "config/claude_roles.hpp"
#include "config/endpoints.hpp"
#include "config/json/json_file.hpp"
#include "config/mask_secrets.hpp"
#include "config/text/text_file.hpp"
#include "config/tool_json_dialect.hpp"
#include "core/config_paths.hpp"
#include "core/json_parse.hpp"
#include "core/process.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

// The common configuration merged over the patch; its keys win, but the
// profile's own `env` is never replaced by a value that is not an object.
Result<void> merge_common_config(Json& patch, const std::string& common, const std::string& key,
                                 const std::string& base) {
  auto parsed = parse_json(common);
  if (!parsed) return fail("通用配置 JSON 无效: " + parsed.error());
  Json value = std::move(*parsed);
  if (!value.is_object()) return fail("通用配置必须是 JSON 对象");
  // An `env` that is not an object is erased, so the merge cannot replace the patch's env object
  // with a scalar or an array.
  if (auto env = value.find("env"); env != value.end() && !env->is_object()) value.erase(env);
  // A secret copied from the settings view comes masked: the file keeps its own.
  drop_masked_secrets(value);
  merge_json(patch, value);
  // The key and base are set again after the merge, so a common configuration cannot override the
  // credentials written by this profile.
  patch["env"]["ANTHROPIC_AUTH_TOKEN"] = key;
  patch["env"]["ANTHROPIC_BASE_URL"] = base;
  return {};
}

}  // namespace

Result<void> write_claude_profile(const std::string& base_url, const std::string& key,
                                  const std::vector<ClaudeRoleMappingInput>& roles,
                                  const std::optional<ClaudeSettingsExtrasInput>& extras,
                                  bool relay_route) {
  // The default role is optional except on a relay route; when it is absent, the edit below also
  // removes ANTHROPIC_MODEL from the file.
  const std::optional<std::string> default_model = role_model(roles, "default");
  if (relay_route && !default_model) return fail("中转线路请填写默认兜底模型");
  auto path = config_path("claude");
  if (!path) return fail(path.error());
  // Missing extras act as a default-constructed set, so each switch takes its default value.
  const ClaudeSettingsExtrasInput x = extras.value_or(ClaudeSettingsExtrasInput{});
  const std::string base = anthropic_base_url(base_url);
  // A file that does not read is said before any missing row.
  const json::Dialect dialect = tool_json_dialect("claude");
  // This read only proves that the file parses; its object is discarded, and the edit works on the
  // object that edit_json_file supplies.
  if (auto current = read_json_object(*path, dialect); !current) return fail(current.error());

  struct Family {
    const char* role;
    const char* model_key;
    const char* name_key;
    std::string model;
  };
  std::vector<Family> families = {
      {"sonnet", "ANTHROPIC_DEFAULT_SONNET_MODEL", "ANTHROPIC_DEFAULT_SONNET_MODEL_NAME", ""},
      {"opus", "ANTHROPIC_DEFAULT_OPUS_MODEL", "ANTHROPIC_DEFAULT_OPUS_MODEL_NAME", ""},
      {"fable", "ANTHROPIC_DEFAULT_FABLE_MODEL", "ANTHROPIC_DEFAULT_FABLE_MODEL_NAME", ""},
      {"haiku", "ANTHROPIC_DEFAULT_HAIKU_MODEL", "ANTHROPIC_DEFAULT_HAIKU_MODEL_NAME", ""},
  };
  // Each family needs a non-blank model; the first missing one fails the call before any file is
  // touched.
  for (auto& f : families) {
    auto model = required_role_model(roles, f.role);
    if (!model) return fail(model.error());
    f.model = *model;
  }
  auto subagent = required_role_model(roles, "subagent");
  if (!subagent) return fail(subagent.error());

  bool any_1m = false;
  // One row asking for the 1M context turns the switch on for the whole profile; with no such row,
  // "0" is written.
  for (const auto& r : roles) any_1m = any_1m || r.use_1m_context;
  const std::string trimmed_key(trim_space(key));
  const std::string user_agent(trim_space(x.user_agent));

  Json env = {
      {"ANTHROPIC_BASE_URL", base},
      {"ANTHROPIC_AUTH_TOKEN", trimmed_key},
      {"CLAUDE_CODE_SUBAGENT_MODEL", *subagent},
      {"CLAUDE_CODE_USE_1M_CONTEXT_WINDOW", any_1m ? "1" : "0"},
  };
  for (const auto& f : families) {
    env[f.model_key] = f.model;
    // A blank display name falls back to the family's model id.
    env[f.name_key] = role_display_name(roles, f.role).value_or(f.model);
  }
  if (default_model) env["ANTHROPIC_MODEL"] = *default_model;
  if (x.disable_auto_updater) env["DISABLE_AUTOUPDATER"] = "1";
  if (x.tool_search) env["ENABLE_TOOL_SEARCH"] = "1";
  if (x.teammates) env["CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS"] = "1";
  if (!user_agent.empty()) env["CLAUDE_CODE_USER_AGENT"] = user_agent;

  Json stored = Json::array();
  for (const auto& r : roles) stored.push_back(role_row_value(r));
  Json names = Json::object();
  // The map keeps the last row for a repeated role, while the model lookups above take the first.
  for (const auto& [role, name] : role_display_name_map(roles)) names[role] = name;

  // Made again from the file's text when another program wrote it meanwhile.
  auto edit = [&](Json& object) -> Result<void> {
    Json* settings = &object;
    std::string current_alias;
    // A non-string `model` is treated as absent.
    if (auto it = settings->find("model"); it != settings->end() && it->is_string()) {
      current_alias = std::string(trim_space(it->get_ref<const std::string&>()));
    }
    // An existing alias such as "opus" is kept; a full model id, a blank or a non-alias becomes
    // "sonnet".
    Json patch = {
        {"model",
         !current_alias.empty() && is_role_alias(current_alias) ? current_alias : "sonnet"},
        {"includeCoAuthoredBy", !x.hide_ai_attribution},
        {"alwaysThinkingEnabled", x.always_thinking},
        {"env", env},
        {"parvo",
         {
             {"claudeRoleMappings", stored},
             {"fableModel", families[2].model},
             {"roleDisplayNames", names},
             {"teammates", x.teammates},
             {"toolSearch", x.tool_search},
         }},
    };

    // The common configuration applies only when switched on and non-blank; invalid JSON in it
    // fails the whole edit, so nothing is written.
    if (const std::string common(trim_space(x.common_config)); x.apply_common && !common.empty()) {
      if (auto merged = merge_common_config(patch, common, trimmed_key, base); !merged) {
        return fail(merged.error());
      }
    }
    merge_json(*settings, patch);

    // Switches that are off also undo what the common configuration or an
    // earlier write set.
    if (!default_model) remove_env_key(*settings, "ANTHROPIC_MODEL");
    if (user_agent.empty()) remove_env_key(*settings, "CLAUDE_CODE_USER_AGENT");
    if (!x.disable_auto_updater) remove_env_key(*settings, "DISABLE_AUTOUPDATER");
    if (!x.tool_search) remove_env_key(*settings, "ENABLE_TOOL_SEARCH");
    if (!x.teammates) remove_env_key(*settings, "CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS");
    return {};
  };
  // Any failure of the edit, such as an invalid common configuration, is returned here unchanged.
  if (auto written = edit_json_file(*path, true, edit, dialect); !written) return written;
  // Without this flag Claude Code asks for a log-in first; not worth failing for.
  if (auto home = home_dir()) {
    (void)set_top_level_json(*home / ".claude.json", "hasCompletedOnboarding", true, dialect);
  }
  return {};
}

}  // namespace parvo
