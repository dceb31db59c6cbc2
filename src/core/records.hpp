// The records that commands answer with, and their JSON form: keys in
// declaration order, nulls in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace parvo {

// In the reply, each field becomes a camelCase key in declaration order; installed_path and
// version become null when empty.
struct ToolState {
  std::string id;
  std::string name;
  std::string category;
  bool installed = false;
  std::optional<std::string> installed_path;
  std::string config_path;
  std::optional<std::string> version;
  std::string current_model;
  bool configured = false;
  bool no_model_config = false;
  bool has_official = false;
  std::string status_text;
};

// relay_endpoints becomes an array of strings, and each tool becomes an object built by
// to_json(const ToolState&).
struct RuntimeState {
  std::string relay_base_url;
  std::vector<std::string> relay_endpoints;
  std::vector<ToolState> tools;
};

// Filled by scan_tool_versions from a probe result, one per tool that was found and probed.
struct ToolVersion {
  std::string id;
  std::optional<std::string> version;
  bool broken = false;
};

// detect_runtime copies id, name, note and can_install from the catalog entry and sets installed
// and version from the search. It sets outdated only for node.
struct EnvironmentStatus {
  std::string id;
  std::string name;
  std::string note;
  bool installed = false;
  std::optional<std::string> version;
  bool can_install = false;
  bool outdated = false;
};

// Serialised two ways: in declaration order by to_json, and with sorted keys by role_row_value.
struct ClaudeRoleMappingInput {
  std::string role;
  std::string display_name;
  std::string model;
  bool use_1m_context = false;
};

struct ClaudeSettingsExtrasInput {
  bool hide_ai_attribution = false;
  bool teammates = false;
  bool tool_search = false;
  bool always_thinking = false;
  bool disable_auto_updater = false;
  std::string user_agent;
  bool apply_common = false;
  std::string common_config;
};

struct ClaudeProfile {
  std::vector<ClaudeRoleMappingInput> roles;
  bool from_file = false;
  bool hide_ai_attribution = false;
  bool teammates = false;
  bool tool_search = false;
  bool always_thinking = false;
  bool disable_auto_updater = false;
  std::string user_agent;
  std::optional<Json> masked_settings;  // left out of the reply when absent
};

struct DiagnosticIssue {
  std::string id;
  std::string kind;
  std::string severity;
  std::string title;
  std::string detail;
  bool fixable = false;
  std::string fix_label;
};

struct UpdateInfo {
  std::string current;
  std::string latest;
  bool has_update = false;
  std::string notes;
  std::string url;
  std::uint64_t size = 0;
};

// The reply form adds an "error" key that is always null; pid becomes null when absent.
struct HarnessWebStatus {
  std::string state;
  std::string url;
  std::optional<std::uint32_t> pid;
  bool managed_by_parvo = false;
};

struct HarnessCloseResult {
  bool closed = false;
  bool port_released = false;
  bool managed_by_parvo = false;
  std::string message;
};

OrderedJson to_json(const ToolState& v);
OrderedJson to_json(const RuntimeState& v);
OrderedJson to_json(const ToolVersion& v);
OrderedJson to_json(const EnvironmentStatus& v);
OrderedJson to_json(const ClaudeRoleMappingInput& v);
OrderedJson to_json(const ClaudeProfile& v);
OrderedJson to_json(const DiagnosticIssue& v);
OrderedJson to_json(const UpdateInfo& v);
OrderedJson to_json(const HarnessWebStatus& v);
OrderedJson to_json(const HarnessCloseResult& v);
// These let answer in task_family.hpp turn a Result<bool> or Result<std::string> value into JSON,
// as for is_tool_installed.
inline OrderedJson to_json(bool v) {
  return v;
}
inline OrderedJson to_json(const std::string& v) {
  return v;
}

// Each item goes through its own overload in list order; an empty list gives [].
template <class T>
OrderedJson to_json(const std::vector<T>& list) {
  OrderedJson out = OrderedJson::array();
  for (const auto& item : list) out.push_back(to_json(item));
  return out;
}

// The stored form of a role row: a sorted-key object value.
Json role_row_value(const ClaudeRoleMappingInput& row);

}  // namespace parvo
