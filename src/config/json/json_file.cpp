/*
 * Reads, patches and writes JSON configuration objects; each change is a function from the file's
 * current text to its new text, run through rewrite_text_file. parse_with_layout checks the text
 * with json::check and then parses it with parse_config_json, keeping the check's findings as the
 * layout. json_edit uses that layout to choose a path: text with comments or JSON5 forms is edited
 * in place by json::rewrite, and any other text is pretty-printed anew with its byte-order mark
 * put back. Texts from pretty_json and from json::rewrite are read back and compared with the
 * value meant before they are returned.
 */
#include "config/json/json_file.hpp"

#include <stdexcept>

#include "config/json/edit.hpp"
#include "config/json/print.hpp"
#include "config/text/text_file.hpp"
#include "core/json_as_written.hpp"
#include "core/json_parse.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

std::string parse_failed(const fs::path& path, std::string_view why) {
  return "解析 JSON 失败 (" + to_utf8(path) + "): " + std::string(why);
}

// The object and, for a file that holds text, what its layout needs kept.
struct Parsed {
  Json object;
  std::optional<json::Checked> layout;
};

// A missing file, and a blank one when blank_is_empty is set, becomes an empty object with no
// layout, so json_edit pretty-prints it afresh and adds no byte-order mark. The text is checked
// first so that a syntax fault is reported with its line and column. A top-level array or scalar
// fails only after parsing.
Result<Parsed> parse_with_layout(const std::optional<std::string>& text, const fs::path& path,
                                 bool blank_is_empty, json::Dialect dialect) {
  if (!text) return Parsed{Json::object(), std::nullopt};
  if (blank_is_empty && trim_space(*text).empty()) return Parsed{Json::object(), std::nullopt};
  auto checked = json::check(*text, dialect);
  if (!checked) return fail(parse_failed(path, json::describe(*text, checked.error())));
  auto value = parse_config_json(*text, dialect);
  if (!value) return fail(parse_failed(path, value.error()));
  if (!value->is_object()) return fail("JSON 必须是对象: " + to_utf8(path));
  return Parsed{std::move(*value), *checked};
}

Result<Json> read_object(const fs::path& path, bool blank_is_empty, json::Dialect dialect) {
  auto text = read_existing_text(path);
  if (!text) return fail(text.error());
  return parse_object(*text, path, blank_is_empty, dialect);
}

}  // namespace

Result<Json> parse_object(const std::optional<std::string>& text, const fs::path& path,
                          bool blank_is_empty, json::Dialect dialect) {
  auto parsed = parse_with_layout(text, path, blank_is_empty, dialect);
  if (!parsed) return fail(parsed.error());
  return std::move(parsed->object);
}

// The check runs first, so a syntax fault, or anything the editor could not keep (unkept, such as
// Infinity), fails here with a position. The body past any byte-order mark then reaches the strict
// parser in one of three forms: converted from JSON5, with its comments and trailing commas
// blanked out, or as it is.
Result<Json> parse_config_json(std::string_view text, json::Dialect dialect) {
  auto checked = json::check(text, dialect);
  if (!checked) return fail(json::describe(text, checked.error()));
  if (checked->unkept) return fail(json::describe(text, *checked->unkept));
  const std::string_view body = text.substr(checked->start);
  // JSON5 forms take precedence over comments, because strict_from_json5 also drops comments and
  // trailing commas.
  if (checked->has_json5_forms) return parse_json(json::strict_from_json5(body), number_as_written);
  if (checked->has_comments || checked->has_trailing_commas) {
    // Blanks in place of the comments keep the positions of the rest.
    return parse_json(json::blank_extras(body), number_as_written);
  }
  return parse_json(body, number_as_written);
}

// Objects merge recursively; a key missing from target is created by target[key] and then takes
// the patch's value. A non-object patch, null included, replaces the target whole:
// {"a":{"b":1,"c":2}} patched with {"a":{"b":3}} gives {"a":{"b":3,"c":2}}.
void merge_json(Json& target, const Json& patch) {
  if (target.is_object() && patch.is_object()) {
    for (const auto& [key, value] : patch.items()) merge_json(target[key], value);
    return;
  }
  target = patch;
}

Result<Json> read_json_object(const fs::path& path, json::Dialect dialect) {
  return read_object(path, true, dialect);
}
// blank_is_empty is false and the default dialect is used, so an empty file goes to check and
// fails there.
Result<Json> read_json_file(const fs::path& path) {
  return read_object(path, false, {});
}

// print throws for invalid UTF-8 and for a binary value without number text; serialise_failure
// turns that into the user's wording.
Result<std::string> pretty_json(const Json& value) {
  std::string text;
  try {
    json::print(value, text);
  } catch (const std::exception& e) {
    return fail(json::serialise_failure(e));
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

// Everything is captured by value because the Rewrite outlives this call. Each call parses the
// text it is handed, so when rewrite_text_file retries, the edit runs on a fresh object.
Rewrite json_edit(const fs::path& path, bool blank_is_empty, JsonEdit edit, json::Dialect dialect) {
  return [path, blank_is_empty, dialect,
          edit = std::move(edit)](const std::optional<std::string>& text) -> Result<std::string> {
    auto parsed = parse_with_layout(text, path, blank_is_empty, dialect);
    if (!parsed) return fail(parsed.error());
    Json& object = parsed->object;
    const auto& layout = parsed->layout;
    // A file whose only extras are trailing commas takes the pretty-print path, and its commas are
    // not kept.
    if (layout && (layout->has_comments || layout->has_json5_forms)) {
      // Written by hand: only the changed values are written anew.
      const Json before = object;
      if (auto edited = edit(object); !edited) return fail(edited.error());
      // A layout exists only when the text does, so *text is present here.
      auto out = json::rewrite(*text, layout->start, before, object);
      if (!out) return fail(out.error());
      // The read-back uses the file's own dialect, because the edited text keeps its comments and
      // JSON5 forms.
      auto back = parse_config_json(*out, dialect);
      if (!back || *back != object) {
        return fail("序列化失败: 生成的 JSON 读回后与应写入的内容不一致");
      }
      return out;
    }
    if (auto edited = edit(object); !edited) return fail(edited.error());
    auto out = pretty_json(object);
    if (!out) return fail(out.error());
    // check sets start above zero only for a byte-order mark, which pretty_json does not write, so
    // it is put back here.
    if (layout && layout->start > 0) return std::string(json::kBom) + *out;
    return out;
  };
}

Rewrite json_merge(const fs::path& path, Json patch, json::Dialect dialect) {
  return json_edit(
      path, true,
      [patch = std::move(patch)](Json& object) -> Result<void> {
        merge_json(object, patch);
        return {};
      },
      dialect);
}

Result<void> edit_json_file(const fs::path& path, bool blank_is_empty, const JsonEdit& edit,
                            json::Dialect dialect) {
  return rewrite_text_file(path, json_edit(path, blank_is_empty, edit, dialect));
}

Result<void> merge_json_file(const fs::path& path, const Json& patch, json::Dialect dialect) {
  return rewrite_text_file(path, json_merge(path, patch, dialect));
}

Result<void> set_top_level_json(const fs::path& path, std::string_view key, const Json& value,
                                json::Dialect dialect) {
  // What the rewrite answers for a file that already holds the value, so
  // that it is left alone, not even rewritten with the same bytes. No text
  // the system shows holds a NUL.
  static const std::string unchanged("\0unchanged", 10);
  // The text is taken by reference from rewrite_text_file and TopLevel keeps a view of it, so
  // `top` must not outlive this call.
  auto rewrite = [&](const std::optional<std::string>& text) -> Result<std::string> {
    if (!text || trim_space(*text).empty()) return pretty_json(Json{{std::string(key), value}});
    const std::size_t start = text->starts_with(json::kBom) ? json::kBom.size() : 0;
    // One look at the top level decides before the whole file is checked,
    // and the edit then uses what it found.
    const json::TopLevel top(*text, start);
    // The top-level look comes before the whole-text check, so a file that already holds the value
    // is left alone without that check.
    if (top.holds(key, value)) return fail(unchanged);
    auto checked = json::check(*text, dialect);
    if (!checked) return fail(parse_failed(path, json::describe(*text, checked.error())));
    // check succeeded, so a value starts at `open`; comments before it are skipped to reach its
    // first byte.
    const std::size_t open = json::skip_blank(*text, checked->start);
    if ((*text)[open] != '{') return fail("JSON 必须是对象: " + to_utf8(path));
    return top.with(key, value);
  };
  auto written = rewrite_text_file(path, rewrite);
  // Only the sentinel becomes success; any other error is passed on unchanged.
  if (!written && written.error() == unchanged) return {};
  return written;
}

}  // namespace parvo
