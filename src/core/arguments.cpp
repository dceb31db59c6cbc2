/*
 * Typed arguments for a command, read by key from the JSON payload of a Request. Every reader goes
 * through lookup, which refuses a bytes payload and yields nullptr for a missing key or a payload
 * that is not an object. Required readers then turn nullptr into a missing-key error, while
 * optional readers treat a missing key and JSON null alike as nothing. Each error names the key
 * and the command through invalid.
 */
#include "core/arguments.hpp"

#include "core/input_records.hpp"

namespace parvo::args {
namespace {

std::unexpected<std::string> invalid(const Request& r, const char* key, const std::string& why) {
  return fail("invalid args `" + std::string(key) + "` for command `" + r.name + "`: " + why);
}

// The value under the key; nullptr when absent. A bytes payload fails.
Result<const Json*> lookup(const Request& r, const char* key) {
  // A bytes payload is refused for every key, even when the reader is optional.
  if (r.payload.raw_bytes) {
    return invalid(r, key,
                   "command " + r.name + " expected a value for key " + key +
                       " but the IPC call used a bytes payload");
  }
  const Json& p = r.payload.json;
  // A payload that is not an object has no keys, so required readers report the key as missing.
  if (!p.is_object()) return nullptr;
  auto it = p.find(key);
  return it == p.end() ? nullptr : &*it;
}

Result<const Json*> required(const Request& r, const char* key) {
  auto v = lookup(r, key);
  // The `v &&` test keeps a lookup failure from being read as a value; that failure is returned as
  // is.
  if (v && *v == nullptr) {
    return invalid(r, key, "command " + r.name + " missing required key " + key);
  }
  return v;
}

std::string type_error(const Json& v, const char* expected) {
  return "invalid type: " + describe_json(v) + ", expected " + expected;
}

}  // namespace

Result<std::string> text(const Request& r, const char* key) {
  auto v = required(r, key);
  if (!v) return fail(v.error());
  if (!(*v)->is_string()) return invalid(r, key, type_error(**v, "a string"));
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const Request& r, const char* key) {
  auto v = lookup(r, key);
  if (!v) return fail(v.error());
  if (*v == nullptr || (*v)->is_null()) return std::nullopt;
  if (!(*v)->is_string()) return invalid(r, key, type_error(**v, "a string"));
  return (*v)->get<std::string>();
}

Result<std::optional<std::vector<std::string>>> optional_texts(const Request& r, const char* key) {
  auto v = lookup(r, key);
  if (!v) return fail(v.error());
  if (*v == nullptr || (*v)->is_null()) return std::nullopt;
  // Any non-array is refused before its items are looked at; an empty array gives an empty list.
  if (!(*v)->is_array()) return invalid(r, key, type_error(**v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : **v) {
    // The first non-string item fails the whole list, and its error describes that item rather
    // than the array.
    if (!item.is_string()) return invalid(r, key, type_error(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<bool> boolean(const Request& r, const char* key) {
  auto v = required(r, key);
  if (!v) return fail(v.error());
  if (!(*v)->is_boolean()) return invalid(r, key, type_error(**v, "a boolean"));
  return (*v)->get<bool>();
}

Result<std::uint64_t> unsigned64(const Request& r, const char* key) {
  auto v = required(r, key);
  if (!v) return fail(v.error());
  const Json& j = **v;
  if (j.is_number_unsigned()) return j.get<std::uint64_t>();
  // An integer that is not stored as unsigned is refused as a wrong value, not as a wrong type.
  if (j.is_number_integer()) {
    // A signed integer that is 0 was written "-0": said as given.
    const std::string shown = j.get<std::int64_t>() == 0 ? "integer `-0`" : describe_json(j);
    return invalid(r, key, "invalid value: " + shown + ", expected u64");
  }
  return invalid(r, key, type_error(j, "u64"));
}

Result<std::vector<ClaudeRoleMappingInput>> role_rows(const Request& r, const char* key) {
  auto v = required(r, key);
  if (!v) return fail(v.error());
  // The row reader's own message is wrapped with the key and command name.
  auto rows = read_role_rows(**v);
  if (!rows) return invalid(r, key, rows.error());
  return *rows;
}

Result<std::optional<ClaudeSettingsExtrasInput>> extras(const Request& r, const char* key) {
  auto v = lookup(r, key);
  if (!v) return fail(v.error());
  // As with the other optional readers, absent and null both mean no extras.
  if (*v == nullptr || (*v)->is_null()) return std::nullopt;
  auto x = read_extras(**v);
  if (!x) return invalid(r, key, x.error());
  return *x;
}

}  // namespace parvo::args
