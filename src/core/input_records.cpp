/*
 * Converts JSON values from a request into the role-row and switch records, reporting failures in
 * the wording the page shows. Each record is described as a table of Field entries that point into
 * a local record. read_fields fills them either from an object by key or from an array by
 * position, stopping at the first value of the wrong type. describe_json supplies the "invalid
 * type: ..., expected ..." wording.
 */
#include "core/input_records.hpp"

#include <array>
#include <optional>

namespace parvo {

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      // dump() gives the number as JSON text, so 5 becomes "integer `5`" and 1.5 becomes "floating
      // point `1.5`".
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + compact(value);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

namespace {

// Example: the number 5 where text is expected gives "invalid type: integer `5`, expected a
// string".
std::unexpected<std::string> invalid_type(const Json& value, std::string_view expected) {
  return std::unexpected("invalid type: " + describe_json(value) + ", expected " +
                         std::string(expected));
}

// One field: its key and whether it is required; each reader fills the
// target from a value of the right type.
struct Field {
  // Used for the missing-field message and looked up in objects. It is ignored for arrays, which
  // match by position.
  const char* key;
  bool required;
  bool is_bool;  // else a string
  // Exactly one of flag and text is set, matching is_bool; assign writes through that pointer.
  bool* flag = nullptr;
  std::string* text = nullptr;
};

// N is the number of fields. An array may hold between min_array and N items, and the items fill
// fields in declaration order.
template <std::size_t N>
std::expected<void, std::string> read_fields(const Json& value, std::array<Field, N> fields,
                                             std::size_t min_array, const char* record) {
  auto assign = [](const Field& f, const Json& v) -> std::expected<void, std::string> {
    if (f.is_bool) {
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      *f.flag = v.get<bool>();
    } else {
      if (!v.is_string()) return invalid_type(v, "a string");
      *f.text = v.get<std::string>();
    }
    return {};
  };
  if (value.is_array()) {
    // For role rows, min_array is 3 and N is 4, so 3 or 4 items pass; 5 items give "invalid length
    // 5, expected struct ClaudeRoleMappingInput".
    if (value.size() < min_array || value.size() > N) {
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct " + record);
    }
    // Fields beyond the array's length keep whatever the record already held.
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto r = assign(fields[i], value[i]); !r) return r;
    }
    return {};
  }
  if (!value.is_object()) return invalid_type(value, std::string("struct ") + record);
  for (const auto& f : fields) {
    // Extra keys in the object are ignored; only listed keys are looked up.
    auto it = value.find(f.key);
    if (it == value.end()) {
      if (f.required) return std::unexpected(std::string("missing field `") + f.key + "`");
      continue;
    }
    if (auto r = assign(f, *it); !r) return r;
  }
  return {};
}

}  // namespace

std::expected<ClaudeRoleMappingInput, std::string> read_role_row(const Json& value) {
  ClaudeRoleMappingInput row;
  // The optional flag is last, so a three-item array can omit it.
  std::array<Field, 4> fields{{{"role", true, false, nullptr, &row.role},
                               {"displayName", true, false, nullptr, &row.display_name},
                               {"model", true, false, nullptr, &row.model},
                               {"use1mContext", false, true, &row.use_1m_context, nullptr}}};
  // When use1mContext is absent, row keeps the default from ClaudeRoleMappingInput.
  if (auto r = read_fields(value, fields, 3, "ClaudeRoleMappingInput"); !r) {
    return std::unexpected(r.error());
  }
  return row;
}

std::expected<std::vector<ClaudeRoleMappingInput>, std::string> read_role_rows(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<ClaudeRoleMappingInput> rows;
  // The first bad row ends the read; its message does not say which index failed.
  for (const auto& item : value) {
    auto row = read_role_row(item);
    if (!row) return std::unexpected(row.error());
    rows.push_back(std::move(*row));
  }
  return rows;
}

std::expected<ClaudeSettingsExtrasInput, std::string> read_extras(const Json& value) {
  ClaudeSettingsExtrasInput x;
  // Every field is optional, so an empty object or an empty array yields a record with all
  // defaults.
  std::array<Field, 8> fields{
      {{"hideAiAttribution", false, true, &x.hide_ai_attribution, nullptr},
       {"teammates", false, true, &x.teammates, nullptr},
       {"toolSearch", false, true, &x.tool_search, nullptr},
       {"alwaysThinking", false, true, &x.always_thinking, nullptr},
       {"disableAutoUpdater", false, true, &x.disable_auto_updater, nullptr},
       {"userAgent", false, false, nullptr, &x.user_agent},
       {"applyCommon", false, true, &x.apply_common, nullptr},
       {"commonConfig", false, false, nullptr, &x.common_config}}};
  // min_array is 0, so any array of up to 8 items passes the length check.
  if (auto r = read_fields(value, fields, 0, "ClaudeSettingsExtrasInput"); !r) {
    return std::unexpected(r.error());
  }
  return x;
}

}  // namespace parvo
