/*
 * Builds the JSON reply form of each record. Each to_json creates an ordered object and assigns
 * its keys in a fixed sequence, which becomes the key order of the reply. Optional fields go
 * through nullable, so a missing value appears as null instead of dropping its key;
 * masked_settings is the one field added only when present. Vector fields use the template in
 * records.hpp. role_row_value instead builds a sorted-key value for storage.
 */
#include "core/records.hpp"

namespace parvo {
namespace {

template <class T>
OrderedJson nullable(const std::optional<T>& v) {
  // A missing value becomes JSON null so that the key stays present. A present value is converted
  // as its type T.
  return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

// A sorted-key value placed inside an ordered record keeps its sorted order,
// and numbers kept as written stay so (see compact_as_written).
OrderedJson carried(const Json& value) {
  return OrderedJson(value);
}

}  // namespace

OrderedJson to_json(const ToolState& v) {
  // Keys appear in the order they are assigned, so reordering these lines changes the reply text.
  OrderedJson o = OrderedJson::object();
  o["id"] = v.id;
  o["name"] = v.name;
  o["category"] = v.category;
  o["installed"] = v.installed;
  o["installedPath"] = nullable(v.installed_path);
  o["configPath"] = v.config_path;
  o["version"] = nullable(v.version);
  o["currentModel"] = v.current_model;
  o["configured"] = v.configured;
  o["noModelConfig"] = v.no_model_config;
  o["hasOfficial"] = v.has_official;
  o["statusText"] = v.status_text;
  return o;
}

OrderedJson to_json(const RuntimeState& v) {
  OrderedJson o = OrderedJson::object();
  o["relayBaseUrl"] = v.relay_base_url;
  // A vector of strings becomes a JSON array of strings.
  o["relayEndpoints"] = v.relay_endpoints;
  // Each tool goes through to_json(const ToolState&) via the vector template, keeping list order.
  o["tools"] = to_json(v.tools);
  return o;
}

OrderedJson to_json(const ToolVersion& v) {
  OrderedJson o = OrderedJson::object();
  o["id"] = v.id;
  o["version"] = nullable(v.version);
  o["broken"] = v.broken;
  return o;
}

OrderedJson to_json(const EnvironmentStatus& v) {
  OrderedJson o = OrderedJson::object();
  o["id"] = v.id;
  o["name"] = v.name;
  o["note"] = v.note;
  o["installed"] = v.installed;
  o["version"] = nullable(v.version);
  o["canInstall"] = v.can_install;
  o["outdated"] = v.outdated;
  return o;
}

OrderedJson to_json(const ClaudeRoleMappingInput& v) {
  OrderedJson o = OrderedJson::object();
  o["role"] = v.role;
  o["displayName"] = v.display_name;
  o["model"] = v.model;
  o["use1mContext"] = v.use_1m_context;
  return o;
}

OrderedJson to_json(const ClaudeProfile& v) {
  OrderedJson o = OrderedJson::object();
  o["roles"] = to_json(v.roles);
  o["fromFile"] = v.from_file;
  o["hideAiAttribution"] = v.hide_ai_attribution;
  o["teammates"] = v.teammates;
  o["toolSearch"] = v.tool_search;
  o["alwaysThinking"] = v.always_thinking;
  o["disableAutoUpdater"] = v.disable_auto_updater;
  o["userAgent"] = v.user_agent;
  // Unlike the other optionals, an absent value leaves the key out instead of writing null.
  if (v.masked_settings) o["maskedSettings"] = carried(*v.masked_settings);
  return o;
}

OrderedJson to_json(const DiagnosticIssue& v) {
  OrderedJson o = OrderedJson::object();
  o["id"] = v.id;
  o["kind"] = v.kind;
  o["severity"] = v.severity;
  o["title"] = v.title;
  o["detail"] = v.detail;
  o["fixable"] = v.fixable;
  o["fixLabel"] = v.fix_label;
  return o;
}

OrderedJson to_json(const UpdateInfo& v) {
  OrderedJson o = OrderedJson::object();
  o["current"] = v.current;
  o["latest"] = v.latest;
  o["hasUpdate"] = v.has_update;
  o["notes"] = v.notes;
  o["url"] = v.url;
  o["size"] = v.size;
  return o;
}

OrderedJson to_json(const HarnessWebStatus& v) {
  OrderedJson o = OrderedJson::object();
  o["state"] = v.state;
  o["url"] = v.url;
  o["pid"] = nullable(v.pid);
  o["managedByParvo"] = v.managed_by_parvo;
  // The record has no error field, so this key is always null.
  o["error"] = nullptr;
  return o;
}

OrderedJson to_json(const HarnessCloseResult& v) {
  OrderedJson o = OrderedJson::object();
  o["closed"] = v.closed;
  o["portReleased"] = v.port_released;
  o["managedByParvo"] = v.managed_by_parvo;
  o["message"] = v.message;
  return o;
}

// The key order written here has no effect: the sorted-key form comes out as displayName, model,
// role, use1mContext.
Json role_row_value(const ClaudeRoleMappingInput& row) {
  return Json{{"role", row.role},
              {"displayName", row.display_name},
              {"model", row.model},
              {"use1mContext", row.use_1m_context}};
}

}  // namespace parvo
