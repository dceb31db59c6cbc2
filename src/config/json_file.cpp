#include "config/json_file.hpp"

#include "config/text_file.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

Result<Json> read_object(const fs::path& path, bool blank_is_empty) {
  auto text = read_existing_text(path);
  if (!text) return fail(text.error());
  return parse_object(*text, path, blank_is_empty);
}

}  // namespace

Result<Json> parse_object(const std::optional<std::string>& text, const fs::path& path,
                          bool blank_is_empty) {
  if (!text) return Json::object();
  if (blank_is_empty && trim_space(*text).empty()) return Json::object();
  const std::string shown = to_utf8(path);
  // The tools themselves refuse a leading byte-order mark, which the parser
  // would skip.
  if (text->starts_with("\xEF\xBB\xBF")) {
    return fail("解析 JSON 失败 (" + shown + "): 第 1 行第 1 列: 不应有字节顺序标记 (BOM)");
  }
  Json value;
  try {
    value = Json::parse(*text);
  } catch (const Json::exception& e) {
    return fail("解析 JSON 失败 (" + shown + "): " + e.what());
  }
  if (!value.is_object()) return fail("JSON 必须是对象: " + shown);
  return value;
}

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
  try {
    return value.dump(2, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    return fail(std::string("序列化失败: ") + e.what());
  }
}

Result<void> write_json_file(const fs::path& path, const Json& value) {
  if (auto made = ensure_parent_dir(path); !made) return made;
  auto text = pretty_json(value);
  if (!text) return fail(text.error());
  return write_text_file(path, *text);
}

Result<void> merge_json_file(const fs::path& path, const Json& patch) {
  return rewrite_text_file(path,
                           [&](const std::optional<std::string>& text) -> Result<std::string> {
                             auto object = parse_object(text, path, true);
                             if (!object) return fail(object.error());
                             merge_json(*object, patch);
                             return pretty_json(*object);
                           });
}

}  // namespace parvo
