// Claude Code role rows: the six defaults, aliases and lookups by role.
// Every lookup takes the first row with the role.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "core/result.hpp"

namespace parvo {

using RoleRows = std::vector<ClaudeRoleMappingInput>;

RoleRows default_role_mappings();
std::string default_role_display_name(std::string_view role);
bool is_role_alias(std::string_view text);
std::optional<std::string> role_model(const RoleRows& rows, std::string_view role);
std::optional<std::string> role_display_name(const RoleRows& rows, std::string_view role);
// role_model, or "{} 模型不能为空" with the role's default display name.
Result<std::string> required_role_model(const RoleRows& rows, std::string_view role);
bool has_default_display_name(const ClaudeRoleMappingInput& row);
void set_role_model(RoleRows& rows, std::string_view role, const std::optional<std::string>& model);
void set_role_display_name(RoleRows& rows, std::string_view role,
                           const std::optional<std::string>& name);
std::map<std::string, std::string> role_display_name_map(const RoleRows& rows);

}  // namespace parvo
