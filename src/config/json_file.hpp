// JSON configuration files: read, merge a patch, write back pretty-printed
// with sorted keys.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/text_file.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace parvo {

// Merges `patch` into `target`: objects key by key, anything else replaces.
void merge_json(Json& target, const Json& patch);

// JSON text as the writers read it: a number whose text would not be written
// back the same is kept as its text, and pretty_json writes that text.
Result<Json> parse_config_json(std::string_view text);

// The file's object; a missing, empty or blank file is an empty object.
// "解析 JSON 失败 ({}): {}" or "JSON 必须是对象: {}" otherwise.
Result<Json> read_json_object(const std::filesystem::path& path);
// The same, but an empty or blank file fails to parse.
Result<Json> read_json_file(const std::filesystem::path& path);
// The object in a file's text (nothing: no file), as the two readers above
// take it; `path` is for the error texts.
Result<Json> parse_object(const std::optional<std::string>& text, const std::filesystem::path& path,
                          bool blank_is_empty);

// Two-space indentation, UTF-8 unescaped, no final line feed.
Result<std::string> pretty_json(const Json& value);
Result<void> write_json_file(const std::filesystem::path& path, const Json& value);
Result<void> merge_json_file(const std::filesystem::path& path, const Json& patch);
// Rewrites the object in a file through `edit` (`blank_is_empty` as for the
// readers above); when another program writes the file meanwhile, its new
// object is edited again (see rewrite_text_file).
using JsonEdit = std::function<Result<void>(Json& object)>;
Result<void> edit_json_file(const std::filesystem::path& path, bool blank_is_empty,
                            const JsonEdit& edit);
// The rewrites of the two above, for a change of several files
// (rewrite_text_files).
Rewrite json_edit(const std::filesystem::path& path, bool blank_is_empty, JsonEdit edit);
Rewrite json_merge(const std::filesystem::path& path, Json patch);

}  // namespace parvo
