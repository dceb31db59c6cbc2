/*
 * Reads, edits and serializes TOML configuration through toml::Document, and turns each failure
 * into a Result error that names the file. Reading runs from the file's text through
 * parse_toml_document to Document::parse. set_toml_value wraps Document::set and adds the dotted
 * key to its error. toml_text hands out the text only after the document's read-back check passes.
 */
#include "config/toml/toml_file.hpp"

#include "config/text/text_file.hpp"
#include "core/utf8_path.hpp"

namespace parvo {

Result<toml::Document> read_toml_document(const std::filesystem::path& path) {
  auto text = read_existing_text(path);
  if (!text) return fail(text.error());
  return parse_toml_document(*text, path);
}

Result<toml::Document> parse_toml_document(const std::optional<std::string>& text,
                                           const std::filesystem::path& path) {
  // Absent text parses as an empty document, which is how a missing file reads as empty.
  auto doc = toml::Document::parse(text ? std::string_view(*text) : std::string_view());
  if (!doc) return fail("解析 TOML 失败 (" + to_utf8(path) + "): " + doc.error());
  return std::move(*doc);
}

Result<void> set_toml_value(toml::Document& doc, const std::filesystem::path& path,
                            const std::vector<std::string>& keys, const Json& value) {
  auto done = doc.set(keys, value);
  if (done) return {};
  std::string dotted;
  // Joins the keys with dots for the message, so {"a", "b"} gives a.b.
  for (const auto& k : keys) dotted += (dotted.empty() ? "" : ".") + k;
  return fail("无法写入 TOML 键 " + dotted + " (" + to_utf8(path) + "): " + done.error());
}

namespace {

Result<void> reads_back(const toml::Document& doc) {
  if (auto fault = doc.read_back_fault()) {
    if (fault->unreadable) return fail("序列化失败: 生成的 TOML 无法读回: " + fault->detail);
    return fail("序列化失败: 生成的 TOML 读回后与应写入的内容不一致");
  }
  return {};
}

}  // namespace

Result<std::string> toml_text(const toml::Document& doc) {
  if (auto checked = reads_back(doc); !checked) return fail(checked.error());
  return doc.to_string();
}

Result<std::string> toml_text(toml::Document&& doc) {
  if (auto checked = reads_back(doc); !checked) return fail(checked.error());
  return std::move(doc).take_text();
}

}  // namespace parvo
