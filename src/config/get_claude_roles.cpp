// The get_claude_roles command: the role editor's rows and switches from
// ~/.claude/settings.json. Defaults first, then Parvo's own section, then the
// env entries Claude Code reads, so hand edits of those show up.
#include "config/claude_env.hpp"
#include "config/claude_roles.hpp"
#include "config/config_commands.hpp"
#include "config/json/json_file.hpp"
#include "config/mask_secrets.hpp"
#include "config/tool_json_dialect.hpp"
#include "core/config_paths.hpp"
#include "core/input_records.hpp"
#include "core/process.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

// Only a JSON boolean true counts; a string "true" or the number 1 leaves the switch off.
bool is_true(const Json* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Stored rows replace the first current row of their role; unknown roles drop.
void lay_stored_rows(RoleRows& rows, const Json* stored) {
  // A missing section, or rows that read_role_rows rejects, leave the default rows untouched. Each
  // stored row overwrites the whole matching row, so with a duplicated role the last stored one
  // wins.
  if (stored == nullptr) return;
  auto list = read_role_rows(*stored);
  if (!list) return;
  for (const auto& s : *list) {
    for (auto& r : rows) {
      if (r.role == s.role) {
        r = s;
        break;
      }
    }
  }
}

void lay_section_names(RoleRows& rows, const Json* names) {
  // Each role's name goes through set_role_display_name; values for which json_trimmed_string
  // yields nothing are skipped.
  if (names == nullptr || !names->is_object()) return;
  for (const auto& [role, value] : names->items()) {
    if (auto name = json_trimmed_string(&value)) set_role_display_name(rows, role, name);
  }
}

void lay_1m_switch(RoleRows& rows, const Json* env) {
  const Json* entry = json_member(env, "CLAUDE_CODE_USE_1M_CONTEXT_WINDOW");
  // With no env entry, the rows keep whatever the stored rows set. With an entry, every row is
  // switched at once: on only for a trimmed "1", so "true" turns it off.
  if (entry == nullptr) return;
  const bool on = json_trimmed_string(entry) == "1";
  for (auto& r : rows) r.use_1m_context = on;
}

void lay_default_model(RoleRows& rows, const Json& settings, const Json* env) {
  // A value that is_role_alias accepts counts as no model, so the lookup falls through to the
  // settings' top-level "model" and then to clearing.
  auto not_alias = [](std::optional<std::string> text) {
    return text && !is_role_alias(*text) ? text : std::nullopt;
  };
  auto model = not_alias(env_string(env, "ANTHROPIC_MODEL"));
  if (!model) model = not_alias(json_trimmed_string(json_member(&settings, "model")));
  if (model) {
    set_role_model(rows, "default", model);
    return;
  }
  // With no usable model, the default row loses its model, and loses its display name only when
  // has_default_display_name says the name is the default one.
  for (auto& r : rows) {
    if (r.role != "default") continue;
    r.model.clear();
    if (has_default_display_name(r)) r.display_name.clear();
    break;
  }
}

}  // namespace

Result<ClaudeProfile> get_claude_roles() {
  auto path = config_path("claude");
  if (!path) return fail(path.error());
  // The read is capped at kMaxTextFileBytes.
  auto bytes = os::read_regular_file(*path, kMaxTextFileBytes);
  // Too large to read is said as such: shown as empty, the editor would
  // invite the user to start over.
  if (!bytes && bytes.error().kind == os::ReadFailure::too_large) {
    return fail(file_too_large_error(*path));
  }
  // Any other read failure, or text that is not UTF-8, is treated as an empty file: the defaults
  // are returned and from_file stays false.
  const std::string text = bytes && is_utf8(*bytes) ? std::move(*bytes) : std::string();
  ClaudeProfile p;
  p.roles = default_role_mappings();
  if (trim_space(text).empty()) return p;

  // Numbers are kept as written, so the copy shown is the file's.
  auto parsed = parse_config_json(text, tool_json_dialect("claude"));
  // A parse error fails the whole command rather than showing defaults over a file that exists.
  if (!parsed) return fail(parsed.error());
  const Json settings = std::move(*parsed);
  const Json* env = json_member(&settings, "env");
  // A non-object env or parvo member is treated as absent, so every lookup below finds nothing in
  // it.
  if (env != nullptr && !env->is_object()) env = nullptr;
  const Json* section = json_member(&settings, "parvo");
  if (section != nullptr && !section->is_object()) section = nullptr;

  const Json* attribution = json_member(&settings, "includeCoAuthoredBy");
  // Attribution is hidden only when includeCoAuthoredBy is explicitly false; a missing or
  // non-boolean value keeps it shown.
  p.hide_ai_attribution =
      attribution != nullptr && attribution->is_boolean() && !attribution->get<bool>();
  p.teammates = env_flag(env, "CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS") ||
                is_true(json_member(section, "teammates"));
  p.tool_search =
      env_flag(env, "ENABLE_TOOL_SEARCH") || is_true(json_member(section, "toolSearch"));
  p.always_thinking = is_true(json_member(&settings, "alwaysThinkingEnabled"));
  p.disable_auto_updater = env_flag(env, "DISABLE_AUTOUPDATER");
  p.user_agent = env_string(env, "CLAUDE_CODE_USER_AGENT").value_or("");

  // The stored section only applies when the settings are a JSON object.
  if (settings.is_object()) {
    lay_stored_rows(p.roles, json_member(section, "claudeRoleMappings"));
    lay_section_names(p.roles, json_member(section, "roleDisplayNames"));
    lay_1m_switch(p.roles, env);
  }
  // These env-based steps run after the stored rows, so hand edits to env entries override what
  // the section recorded.
  lay_default_model(p.roles, settings, env);

  const std::pair<const char*, const char*> models[] = {
      {"sonnet", "ANTHROPIC_DEFAULT_SONNET_MODEL"},
      {"opus", "ANTHROPIC_DEFAULT_OPUS_MODEL"},
      {"haiku", "ANTHROPIC_DEFAULT_HAIKU_MODEL"},
      {"subagent", "CLAUDE_CODE_SUBAGENT_MODEL"},
  };
  for (const auto& [role, name] : models) set_role_model(p.roles, role, env_string(env, name));
  // The env entry is preferred; the section's fableModel is used only when the env entry yields
  // nothing.
  auto fable = env_string(env, "ANTHROPIC_DEFAULT_FABLE_MODEL");
  if (!fable) fable = json_trimmed_string(json_member(section, "fableModel"));
  set_role_model(p.roles, "fable", fable);

  const std::pair<const char*, const char*> names[] = {
      {"sonnet", "ANTHROPIC_DEFAULT_SONNET_MODEL_NAME"},
      {"opus", "ANTHROPIC_DEFAULT_OPUS_MODEL_NAME"},
      {"haiku", "ANTHROPIC_DEFAULT_HAIKU_MODEL_NAME"},
      {"fable", "ANTHROPIC_DEFAULT_FABLE_MODEL_NAME"},
  };
  // Applied after the section's names, so an env display name wins over a stored one.
  for (const auto& [role, name] : names)
    set_role_display_name(p.roles, role, env_string(env, name));

  // Only the masked copy of the settings leaves this function; from_file marks that the file was
  // actually parsed.
  p.masked_settings = mask_secrets(settings);
  p.from_file = true;
  return p;
}

}  // namespace parvo
