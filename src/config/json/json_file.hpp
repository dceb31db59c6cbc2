// JSON configuration files: read, merge a patch, write back. A file as the
// tool's reader takes it (see json::Dialect): a file without comments is
// written back whole, pretty-printed with sorted keys; one with comments is
// edited in place, so that every comment and the layout stay; a leading
// byte-order mark stays where the tool accepts one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/json/syntax.hpp"
#include "config/text/text_file.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace parvo {

// Merges `patch` into `target`: objects key by key, anything else replaces.
void merge_json(Json& target, const Json& patch);

// JSON text as the writers read it: a number whose text would not be written
// back the same is kept as its text, and pretty_json writes that text. An
// error says the line, the column and what is wrong, never the text.
Result<Json> parse_config_json(std::string_view text, json::Dialect dialect = {});

// The file's object; a missing, empty or blank file is an empty object.
// "解析 JSON 失败 ({}): {}" or "JSON 必须是对象: {}" otherwise.
Result<Json> read_json_object(const std::filesystem::path& path, json::Dialect dialect = {});
// The same, but an empty or blank file fails to parse.
Result<Json> read_json_file(const std::filesystem::path& path);
// The object in a file's text (nothing: no file), as the two readers above
// take it; `path` is for the error texts.
Result<Json> parse_object(const std::optional<std::string>& text, const std::filesystem::path& path,
                          bool blank_is_empty, json::Dialect dialect = {});

// Two-space indentation, UTF-8 unescaped, no final line feed.
Result<std::string> pretty_json(const Json& value);
Result<void> write_json_file(const std::filesystem::path& path, const Json& value);
Result<void> merge_json_file(const std::filesystem::path& path, const Json& patch,
                             json::Dialect dialect = {});
// Rewrites the object in a file through `edit` (`blank_is_empty` as for the
// readers above); when another program writes the file meanwhile, its new
// object is edited again (see rewrite_text_file).
using JsonEdit = std::function<Result<void>(Json& object)>;
Result<void> edit_json_file(const std::filesystem::path& path, bool blank_is_empty,
                            const JsonEdit& edit, json::Dialect dialect = {});
// The rewrites of the two above, for a change of several files
// (rewrite_text_files).
Rewrite json_edit(const std::filesystem::path& path, bool blank_is_empty, JsonEdit edit,
                  json::Dialect dialect = {});
Rewrite json_merge(const std::filesystem::path& path, Json patch, json::Dialect dialect = {});

// Sets one top-level member of a file's object in place, reading no more of
// the file than its top level, so that a file of tens of megabytes costs
// one pass; a file that already holds the value is not written at all. A
// missing or blank file gets an object with that member alone.
Result<void> set_top_level_json(const std::filesystem::path& path, std::string_view key,
                                const Json& value, json::Dialect dialect = {});

}  // namespace parvo
