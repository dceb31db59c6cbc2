/*
 * Reads JSON configuration files into an object, merges patches into it, and writes it back as
 * two-space indented text. Reading goes read_existing_text, then parse_object, which refuses a
 * byte-order mark and any value that is not an object. Writing goes through pretty_json, which
 * prints the value by hand and then parses its own output with parse_config_json, failing rather
 * than returning text that would read back as something else. Edits and merges are wrapped as
 * Rewrite callbacks, so rewrite_text_file can run them again on whatever text the file holds when
 * it finally replaces it.
 */
#include "config/json_file.hpp"

#include <stdexcept>

#include "config/text_file.hpp"
#include "core/json_as_written.hpp"
#include "core/json_parse.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

// Recursive printer: each nesting level adds two spaces, and an empty object or array stays on one
// line. For example, {"a":[1]} at indent 0 prints as "{", then `  "a": [`, then `    1`, then `
// ]` and "}", joined by line feeds. Scalars go through dump with the strict handler, so invalid
// UTF-8 throws, and pretty_json turns that into a failure.
void print(const Json& value, std::size_t indent, std::string& out) {
  const auto pad = [&](std::size_t n) { out.append(n, ' '); };
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ",\n";
        first = false;
        pad(indent + 2);
        out += Json(key).dump(-1, ' ', false, Json::error_handler_t::strict);
        out += ": ";
        print(item, indent + 2, out);
      }
      out += '\n';
      pad(indent);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ",\n";
        first = false;
        pad(indent + 2);
        print(item, indent + 2, out);
      }
      out += '\n';
      pad(indent);
      out += ']';
      return;
    }
    // A number that parse_config_json kept as its own text is held in a binary value, and that
    // text is written out unchanged; any other binary value throws.
    case Json::value_t::binary: {
      const auto* text = number_text(value);
      if (text == nullptr) throw std::invalid_argument("二进制值无法写成 JSON");
      out.append(text->begin(), text->end());
      return;
    }
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::strict);
  }
}

Result<Json> read_object(const fs::path& path, bool blank_is_empty) {
  auto text = read_existing_text(path);
  if (!text) return fail(text.error());
  return parse_object(*text, path, blank_is_empty);
}

}  // namespace

Result<Json> parse_object(const std::optional<std::string>& text, const fs::path& path,
                          bool blank_is_empty) {
  // No file at all always gives an empty object; blank text gives one only when blank_is_empty is
  // set, otherwise it reaches the parser and fails.
  if (!text) return Json::object();
  if (blank_is_empty && trim_space(*text).empty()) return Json::object();
  const std::string shown = to_utf8(path);
  // The tools themselves refuse a leading byte-order mark, which the parser
  // would skip.
  if (text->starts_with("\xEF\xBB\xBF")) {
    return fail("解析 JSON 失败 (" + shown + "): 第 1 行第 1 列: 不应有字节顺序标记 (BOM)");
  }
  auto value = parse_config_json(*text);
  if (!value) return fail("解析 JSON 失败 (" + shown + "): " + value.error());
  if (!value->is_object()) return fail("JSON 必须是对象: " + shown);
  return value;
}

Result<Json> parse_config_json(std::string_view text) {
  return parse_json(text, number_as_written);
}

// Objects merge key by key; arrays and scalars replace the target entirely, and a null in the
// patch sets null rather than removing the key. target[key] creates a missing key before
// recursing. Example: {"a":{"x":1,"y":2}} merged with {"a":{"y":3},"b":4} gives
// {"a":{"x":1,"y":3},"b":4}.
void merge_json(Json& target, const Json& patch) {
  if (target.is_object() && patch.is_object()) {
    for (const auto& [key, value] : patch.items()) merge_json(target[key], value);
    return;
  }
  target = patch;
}

Result<Json> read_json_object(const fs::path& path) {
  return read_object(path, true);
}
Result<Json> read_json_file(const fs::path& path) {
  return read_object(path, false);
}

Result<std::string> pretty_json(const Json& value) {
  std::string text;
  try {
    print(value, 0, text);
  } catch (const std::exception& e) {
    return fail(std::string("序列化失败: ") + e.what());
  }
  // The text must read back as the value meant, or the file keeps its own.
  auto back = parse_config_json(text);
  if (!back || *back != value) return fail("序列化失败: 生成的 JSON 读回后与应写入的内容不一致");
  return text;
}

Result<void> write_json_file(const fs::path& path, const Json& value) {
  if (auto made = ensure_parent_dir(path); !made) return made;
  auto text = pretty_json(value);
  if (!text) return fail(text.error());
  return write_text_file(path, *text);
}

// The lambda owns copies of the path and the edit, so it outlives this call. Every time it runs it
// parses the text it is given, so when rewrite_text_file retries after another program wrote the
// file, the edit is applied to that newer object.
Rewrite json_edit(const fs::path& path, bool blank_is_empty, JsonEdit edit) {
  return [path, blank_is_empty,
          edit = std::move(edit)](const std::optional<std::string>& text) -> Result<std::string> {
    auto object = parse_object(text, path, blank_is_empty);
    if (!object) return fail(object.error());
    if (auto edited = edit(*object); !edited) return fail(edited.error());
    return pretty_json(*object);
  };
}

Rewrite json_merge(const fs::path& path, Json patch) {
  return json_edit(path, true, [patch = std::move(patch)](Json& object) -> Result<void> {
    merge_json(object, patch);
    return {};
  });
}

Result<void> edit_json_file(const fs::path& path, bool blank_is_empty, const JsonEdit& edit) {
  return rewrite_text_file(path, json_edit(path, blank_is_empty, edit));
}

Result<void> merge_json_file(const fs::path& path, const Json& patch) {
  return rewrite_text_file(path, json_merge(path, patch));
}

}  // namespace parvo
