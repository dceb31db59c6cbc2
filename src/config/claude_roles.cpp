/*
 * Holds the table of six default roles, and the lookups and edits over a vector of role rows.
 * Lookups go through first_row, so with a repeated role only its first row is read or changed;
 * role_display_name_map keeps the last instead. Model and display-name reads trim spaces and treat
 * a blank result as missing. required_role_model turns a missing model into an error naming the
 * role's default display name.
 */
#include "config/claude_roles.hpp"

#include <array>

#include "core/utf8_text.hpp"

namespace parvo {
namespace {

struct DefaultRole {
  const char* role;
  const char* display;
  const char* model;
};

constexpr std::array<DefaultRole, 6> kDefaults{{
    {"default", "Default", "claude-sonnet-5"},
    {"sonnet", "Sonnet", "claude-sonnet-5"},
    {"opus", "Opus", "claude-opus-4-8"},
    {"fable", "Fable", "claude-fable-5"},
    {"haiku", "Haiku", "claude-haiku-4-5-20251001"},
    {"subagent", "Subagent", "claude-haiku-4-5-20251001"},
}};

// Linear scan; the const overload below serves the read-only lookups.
ClaudeRoleMappingInput* first_row(RoleRows& rows, std::string_view role) {
  for (auto& r : rows) {
    if (r.role == role) return &r;
  }
  return nullptr;
}

const ClaudeRoleMappingInput* first_row(const RoleRows& rows, std::string_view role) {
  for (const auto& r : rows) {
    if (r.role == role) return &r;
  }
  return nullptr;
}

}  // namespace

RoleRows default_role_mappings() {
  RoleRows rows;
  for (const auto& d : kDefaults) rows.push_back({d.role, d.display, d.model, false});
  return rows;
}

// An unknown role gives an empty name, so the error from required_role_model then starts with a
// space.
std::string default_role_display_name(std::string_view role) {
  for (const auto& d : kDefaults) {
    if (role == d.role) return d.display;
  }
  return "";
}

// "subagent" is a default role but not an alias, so it is never kept as the settings' `model`.
bool is_role_alias(std::string_view text) {
  return text == "opus" || text == "haiku" || text == "fable" || text == "sonnet" ||
         text == "default";
}

std::optional<std::string> role_model(const RoleRows& rows, std::string_view role) {
  const auto* row = first_row(rows, role);
  if (row == nullptr) return std::nullopt;
  std::string m(trim_space(row->model));
  if (m.empty()) return std::nullopt;
  return m;
}

std::optional<std::string> role_display_name(const RoleRows& rows, std::string_view role) {
  const auto* row = first_row(rows, role);
  if (row == nullptr) return std::nullopt;
  std::string n(trim_space(row->display_name));
  if (n.empty()) return std::nullopt;
  return n;
}

Result<std::string> required_role_model(const RoleRows& rows, std::string_view role) {
  if (auto m = role_model(rows, role)) return *m;
  return fail(default_role_display_name(role) + " 模型不能为空");
}

bool has_default_display_name(const ClaudeRoleMappingInput& row) {
  const std::string name(trim_space(row.display_name));
  // A display name that is blank, equals the model, or equals the default display name (e.g.
  // "Opus") counts as untouched by the user.
  return name.empty() || name == row.model || name == default_role_display_name(row.role);
}

void set_role_model(RoleRows& rows, std::string_view role,
                    const std::optional<std::string>& model) {
  // Nothing changes for an absent model, empty rows or a role with no row.
  if (!model || rows.empty()) return;
  auto* row = first_row(rows, role);
  if (row == nullptr) return;
  // The display name follows the model only when untouched: for a row showing "Sonnet", setting
  // model Y makes the display name Y as well.
  if (has_default_display_name(*row)) row->display_name = *model;
  row->model = *model;
}

void set_role_display_name(RoleRows& rows, std::string_view role,
                           const std::optional<std::string>& name) {
  if (!name) return;
  // The name is stored as given; trimming happens only when it is read.
  if (auto* row = first_row(rows, role)) row->display_name = *name;
}

std::map<std::string, std::string> role_display_name_map(const RoleRows& rows) {
  std::map<std::string, std::string> out;
  // Names are trimmed here, and a later row with the same role overwrites an earlier one.
  for (const auto& r : rows) out[r.role] = std::string(trim_space(r.display_name));
  return out;
}

}  // namespace parvo
