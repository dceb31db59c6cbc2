/*
 * Keeps a TOML document as its text plus a parsed tree whose nodes record byte offsets into that
 * text, so an edit touches only the bytes it changes. set walks the tree to the target table and
 * builds an Edit that inserts or replaces a span in the form that table was written in. apply
 * splices the Edit into a copy and reparses it. Because every change goes through apply, each new
 * text rebuilds the tree and its offsets stay valid.
 */
#include "config/toml_document.hpp"

#include "config/toml/encode.hpp"
#include "config/toml/node.hpp"
#include "config/toml/parser.hpp"

namespace parvo::toml {

using detail::Form;
using detail::Kind;
using detail::kNone;
using detail::Node;

// root is parsed from text, and Node offsets such as begin, end and append_at index into it, so
// the two are only ever replaced together.
struct Document::Impl {
  std::string text;
  std::unique_ptr<Node> root;
};

namespace {

// Replace `erase` bytes at `at` with `insert`.
struct Edit {
  std::size_t at = 0;
  std::size_t erase = 0;
  std::string insert;
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string newline_of(std::string_view text) {
  const std::size_t lf = text.find('\n');
  // Follows the first line end: "a\r\nb" gives CRLF, while text with no LF gives LF.
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

std::string indent_of(std::string_view text, std::size_t line_begin) {
  if (line_begin == kNone) return {};
  std::size_t end = line_begin;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return std::string(text.substr(line_begin, end - line_begin));
}

// A new line at `at`, which is a line start or the end of the text.
Edit line_insert(std::string_view text, std::size_t at, const std::string& line) {
  const std::string nl = newline_of(text);
  // At the end of text with no final newline, the newline goes first, so appending b = 2 to "a =
  // 1" gives "a = 1\nb = 2".
  if (at == text.size() && !text.empty() && text.back() != '\n') return {at, 0, nl + line};
  return {at, 0, line + nl};
}

// The root has no pair yet: the new one goes first, apart from what follows.
Edit top_insert(std::string_view text, const std::string& line) {
  // The first pair goes after a byte-order mark, never before it.
  const std::size_t at = text.starts_with(kBom) ? kBom.size() : 0;
  const std::string nl = newline_of(text);
  const std::string_view rest = text.substr(at);
  // A blank line is added unless one already follows, so "[t]\n" becomes "x = 1\n\n[t]\n".
  const bool separate = !rest.empty() && !rest.starts_with("\n") && !rest.starts_with("\r\n");
  return {at, 0, line + nl + (separate ? nl : "")};
}

Edit inline_insert(const Node& table, const std::string& pair) {
  // A table that has a value gets ", pair" after its last one; for an empty table everything
  // between the braces is replaced, so "{}" becomes "{ k = 1 }".
  if (table.last_value_end != kNone) return {table.last_value_end, 0, ", " + pair};
  return {table.open + 1, table.close - table.open - 1, " " + pair + " "};
}

// `table` sits at `table_path`; add `key = value_text` to it in its own form.
Edit insert_into(std::string_view text, const Node& table,
                 const std::vector<std::string>& table_path, const std::string& key,
                 const std::string& value_text) {
  const std::string pair = detail::encode_key(key) + " = " + value_text;
  switch (table.form) {
    case Form::kRoot:
      if (table.append_at == kNone) return top_insert(text, pair);
      return line_insert(text, table.append_at, indent_of(text, table.indent_from) + pair);
    case Form::kDotted: {
      std::vector<std::string> keys = table.rel;
      // The key is added after the table's rel keys, so the pair reads as one dotted key relative
      // to its host; inside an inline host it goes between the host's braces.
      keys.push_back(key);
      const std::string dotted = detail::show_path(keys, keys.size()) + " = " + value_text;
      if (table.host->form == Form::kInline) return inline_insert(*table.host, dotted);
      return line_insert(text, table.append_at, indent_of(text, table.indent_from) + dotted);
    }
    case Form::kInline:
      return inline_insert(table, pair);
    case Form::kImplicit: {
      // Never defined: give it a header of its own before its first sub-table.
      const std::string nl = newline_of(text);
      // The header and pair go at first_header, ahead of the sub-table header that created the
      // table, with a blank line after them.
      return {table.first_header, 0,
              "[" + detail::show_path(table_path, table_path.size()) + "]" + nl + pair + nl + nl};
    }
    default:  // header and array-element tables
      return line_insert(text, table.append_at, indent_of(text, table.indent_from) + pair);
  }
}

Json to_json_value(const Node& node) {
  switch (node.kind) {
    case Kind::kString:
    case Kind::kDateTime:
      return node.text;
    case Kind::kInteger:
      return node.integer;
    case Kind::kFloat:
      return node.real;
    case Kind::kBool:
      return node.boolean;
    case Kind::kArray: {
      Json out = Json::array();
      for (const auto& item : node.items) out.push_back(to_json_value(*item));
      return out;
    }
    case Kind::kTable:
      break;
  }
  Json out = Json::object();
  for (const auto& [key, member] : node.members) out[key] = to_json_value(*member);
  return out;
}

}  // namespace

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::expected<Document, std::string> Document::parse(std::string_view text) {
  auto root = detail::parse_tree(text);
  if (!root) return std::unexpected(root.error());
  auto impl = std::make_unique<Impl>();
  // The text is kept as given, so later edits and to_string keep its bytes.
  impl->text = std::string(text);
  impl->root = std::move(*root);
  return Document(std::move(impl));
}

namespace {

// Splices the edit and reads the result back, so the tree always matches the
// text; a result that does not read back is refused and nothing changes.
std::expected<void, std::string> apply(std::string& text, std::unique_ptr<Node>& root,
                                       const Edit& edit) {
  // Working on a copy means a failed reparse leaves both text and root as they were.
  std::string next = text;
  next.replace(edit.at, edit.erase, edit.insert);
  auto tree = detail::parse_tree(next);
  if (!tree) return std::unexpected("edit would not give valid TOML: " + tree.error());
  text = std::move(next);
  root = std::move(*tree);
  return {};
}

}  // namespace

std::expected<void, std::string> Document::set(const std::vector<std::string>& path,
                                               const Json& value) {
  if (path.empty()) return std::unexpected(std::string("empty key path"));
  auto encoded = detail::encode_value(value);
  // Encoding comes first, so a value that cannot be encoded fails before any lookup or edit.
  if (!encoded) return std::unexpected(encoded.error());

  const Node* table = impl_->root.get();
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    auto it = table->members.find(path[i]);
    if (it == table->members.end()) {
      // The rest of the path becomes nested inline tables under path[i].
      Json nested = value;
      // For path a.b.c with a missing at the root, nested becomes {"b": {"c": value}}, which is
      // inserted under key a.
      for (std::size_t j = path.size() - 1; j > i; --j) nested = Json::object({{path[j], nested}});
      auto text = detail::encode_value(nested);
      if (!text) return std::unexpected(text.error());
      const std::vector<std::string> prefix(path.begin(),
                                            path.begin() + static_cast<std::ptrdiff_t>(i));
      return apply(impl_->text, impl_->root,
                   insert_into(impl_->text, *table, prefix, path[i], *text));
    }
    if (it->second->kind != Kind::kTable) {
      // A value in the way is an error naming the path up to it: setting a.b when a = 1 reports a.
      return std::unexpected("`" + detail::show_path(path, i + 1) + "` is not a table");
    }
    table = it->second.get();
  }

  auto it = table->members.find(path.back());
  // A missing last key is inserted into the table reached; an existing one has its value bytes
  // replaced.
  if (it == table->members.end()) {
    const std::vector<std::string> prefix(path.begin(), path.end() - 1);
    return apply(impl_->text, impl_->root,
                 insert_into(impl_->text, *table, prefix, path.back(), *encoded));
  }
  const Node& old = *it->second;
  // A member with no value span is a table section, which has no single range to overwrite.
  if (old.begin == kNone) {
    return std::unexpected("`" + detail::show_path(path, path.size()) +
                           "` is a table section and cannot be replaced by a value");
  }
  // Only the old value's bytes change, so the key, its spacing and any comment after it stay.
  return apply(impl_->text, impl_->root, Edit{old.begin, old.end - old.begin, *encoded});
}

bool Document::remove(std::string_view key) {
  auto it = impl_->root->members.find(key);
  if (it == impl_->root->members.end()) return false;
  const Node& node = *it->second;
  if (node.line_begin == kNone) return false;  // a table section, not a key line
  // Only top-level keys are removed, by deleting their whole line span; the result is false when
  // the key is absent, is a section, or the new text does not reparse.
  return apply(impl_->text, impl_->root, Edit{node.line_begin, node.line_end - node.line_begin, {}})
      .has_value();
}

std::optional<Json> Document::get(const std::vector<std::string>& path) const {
  const Node* node = impl_->root.get();
  for (const std::string& key : path) {
    // Stepping into a value that is not a table, or a missing key, gives nothing; an empty path
    // gives the whole document.
    if (node->kind != Kind::kTable) return std::nullopt;
    auto it = node->members.find(key);
    if (it == node->members.end()) return std::nullopt;
    node = it->second.get();
  }
  return to_json_value(*node);
}

Json Document::to_json() const {
  return to_json_value(*impl_->root);
}

std::string Document::to_string() const {
  return impl_->text;
}

}  // namespace parvo::toml
