// TOML configuration files, edited as documents so that what a write does
// not touch keeps its bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/toml/toml_document.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace parvo {

// The file as a document; a missing file is an empty one.
// "解析 TOML 失败 ({}): {}" when it does not parse.
Result<toml::Document> read_toml_document(const std::filesystem::path& path);
// The document in a file's text (nothing: no file); `path` names the file in
// the error text.
Result<toml::Document> parse_toml_document(const std::optional<std::string>& text,
                                           const std::filesystem::path& path);

// Sets one key path; a path through a value that is not a table fails with
// "无法写入 TOML 键 {} ({}): {}" and leaves the document as it was.
Result<void> set_toml_value(toml::Document& doc, const std::filesystem::path& path,
                            const std::vector<std::string>& keys, const Json& value);

// The document's text, once what its edits changed has read back as the
// values asked for, the rest unchanged ("序列化失败: {}" otherwise, and
// nothing is to be written).
Result<std::string> toml_text(const toml::Document& doc);
// The same, handing over the document's text instead of copying it.
Result<std::string> toml_text(toml::Document&& doc);

}  // namespace parvo
