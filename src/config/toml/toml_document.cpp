#include "config/toml/toml_document.hpp"

#include <algorithm>

#include "config/toml/encode.hpp"
#include "config/toml/node.hpp"
#include "config/toml/parser.hpp"
#include "config/toml/read_back.hpp"
#include "config/toml/shift.hpp"
#include "config/toml/values.hpp"
#include "core/text_position.hpp"

namespace parvo::toml {

using detail::Form;
using detail::Kind;
using detail::kNone;
using detail::Node;

struct Document::Impl {
  explicit Impl(std::unique_ptr<detail::Tree> read)
      : tree(std::move(read)), outline(tree->arena()) {}

  std::string text;
  std::unique_ptr<detail::Tree> tree;
  detail::Outline outline;  // of the text as read
  detail::Shifts shifts;
  detail::EditLog log;
};

namespace {

// Replace `erase` bytes at `at` with `insert`, which holds the new value at
// `value_at` and, for a new line, that line at [line_at, line_end_at); in an
// inline table, the new key at `key_at`.
struct Edit {
  std::size_t at = 0;
  std::size_t erase = 0;
  std::string insert;
  std::size_t value_at = 0;
  std::size_t line_at = kNone;
  std::size_t line_end_at = kNone;
  bool ends_last_line = false;  // `insert` begins with the line feed the text lacked
  std::size_t key_at = kNone;
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string newline_of(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

std::string indent_of(std::string_view text, std::size_t line_begin) {
  if (line_begin == kNone) return {};
  std::size_t end = line_begin;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return std::string(text.substr(line_begin, end - line_begin));
}

// A new line at `at`, which is a line start or the end of the text.
Edit line_insert(std::string_view text, std::size_t at, const std::string& indent,
                 const std::string& key_text, const std::string& value_text) {
  const std::string nl = newline_of(text);
  std::string line = indent + key_text + " = ";
  const std::size_t value_in_line = line.size();
  line += value_text;
  if (at == text.size() && !text.empty() && text.back() != '\n') {
    return {at, 0, nl + line, nl.size() + value_in_line, nl.size(), nl.size() + line.size(), true};
  }
  return {at, 0, line + nl, value_in_line, 0, line.size() + nl.size(), false};
}

// The root has no pair yet: the new one goes first, apart from what follows.
Edit top_insert(std::string_view text, const std::string& key_text, const std::string& value_text) {
  const std::size_t at = text.starts_with(kBom) ? kBom.size() : 0;
  const std::string nl = newline_of(text);
  std::string line = key_text + " = ";
  const std::size_t value_at = line.size();
  line += value_text;
  line += nl;
  Edit edit{at, 0, line, value_at, 0, line.size()};
  const std::string_view rest = text.substr(at);
  if (!rest.empty() && !rest.starts_with("\n") && !rest.starts_with("\r\n")) edit.insert += nl;
  return edit;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A pair added to an inline table goes where its last pair is: on the same
// line, or (a table laid out over lines, TOML 1.1) on a line of its own,
// indented like the last pair and with a trailing comma when that has one.
Edit inline_insert(std::string_view text, const Node& table, const std::string& key_text,
                   const std::string& value_text) {
  const std::string pair = key_text + " = ";
  const auto edit = [&](std::size_t at, std::size_t erase, std::string before,
                        std::string_view after) {
    Edit out{at, erase, before + pair + value_text, before.size() + pair.size()};
    out.key_at = before.size();
    out.insert += after;
    return out;
  };
  if (table.branch->last_value_end == kNone) {
    const std::string_view inside =
        text.substr(table.branch->open + 1, table.branch->close - table.branch->open - 1);
    if (std::all_of(inside.begin(), inside.end(), is_blank)) {
      return edit(table.branch->open + 1, inside.size(), " ", " ");
    }
    return edit(table.branch->open + 1, 0, " ", "");  // keeps the comments and lines inside
  }
  // After the last value: blanks, a comma, a comment, line ends, up to the brace.
  std::size_t comma = kNone, line_end = kNone;
  for (std::size_t i = table.branch->last_value_end; i < table.branch->close; ++i) {
    if (text[i] == ',') {
      comma = i;
    } else if (text[i] == '#') {
      while (text[i] != '\n') ++i;
    }
    if (text[i] == '\n' && line_end == kNone) line_end = i + 1;
  }
  if (line_end == kNone || (comma != kNone && comma >= line_end)) {
    if (comma != kNone && line_end == kNone) return edit(comma + 1, 0, " ", ",");
    return edit(table.branch->last_value_end, 0, ", ", "");
  }
  std::size_t key_line = table.branch->last_key_begin;
  while (key_line > 0 && text[key_line - 1] != '\n') --key_line;
  std::size_t indent_end = key_line;
  while (is_blank(text[indent_end])) ++indent_end;
  const std::string indent(text.substr(key_line, indent_end - key_line));
  const std::string nl = line_end >= 2 && text[line_end - 2] == '\r' ? "\r\n" : "\n";
  if (comma != kNone) return edit(line_end, 0, indent, "," + nl);
  // The last pair gets the comma it now needs; what follows it stays.
  return edit(table.branch->last_value_end, line_end - table.branch->last_value_end,
              "," +
                  std::string(text.substr(table.branch->last_value_end,
                                          line_end - table.branch->last_value_end)) +
                  indent,
              nl);
}

// An implicit table gets a header of its own before its first sub-table.
Edit header_insert(std::string_view text, const Node& table, const std::vector<std::string>& path,
                   const std::string& key_text, const std::string& value_text) {
  const std::string nl = newline_of(text);
  std::string block(1, '[');
  block += detail::show_path(path, path.size());
  block += ']';
  block += nl;
  const std::size_t line_at = block.size();
  block += key_text;
  block += " = ";
  const std::size_t value_at = block.size();
  block += value_text;
  block += nl;
  const std::size_t line_end_at = block.size();
  block += nl;
  return {table.branch->first_header, 0, block, value_at, line_at, line_end_at};
}

// Adds `key = value_text` to `table` (found at `table_path`) in the table's own form.
Edit insert_into(std::string_view text, const Node& table,
                 const std::vector<std::string>& table_path, const std::string& key,
                 const std::string& value_text) {
  const std::string key_text = detail::encode_key(key);
  switch (table.form) {
    case Form::kRoot:
      if (table.branch->append_at == kNone) return top_insert(text, key_text, value_text);
      break;
    case Form::kDotted: {
      std::vector<std::string> keys(table.branch->rel.begin(), table.branch->rel.end());
      keys.push_back(key);
      const std::string dotted = detail::show_path(keys, keys.size());
      if (table.branch->host->form == Form::kInline) {
        return inline_insert(text, *table.branch->host, dotted, value_text);
      }
      return line_insert(text, table.branch->append_at, indent_of(text, table.branch->indent_from),
                         dotted, value_text);
    }
    case Form::kInline:
      return inline_insert(text, table, key_text, value_text);
    case Form::kImplicit:
      return header_insert(text, table, table_path, key_text, value_text);
    default:
      break;
  }
  // Root, header and array-element tables: a line after the table's last pair.
  return line_insert(text, table.branch->append_at, indent_of(text, table.branch->indent_from),
                     key_text, value_text);
}

// A new pair's line is the last one of its table (and of the dotted tables on its key).
void note_line(const detail::Shifts& shifts, Node& table, std::size_t line_begin,
               std::size_t line_end) {
  shifts.settle(table);
  if (table.branch->append_at == kNone || table.branch->append_at < line_end) {
    table.branch->append_at = line_end;
    table.branch->indent_from = line_begin;
  }
}

}  // namespace

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::expected<Document, std::string> Document::parse(std::string_view text) {
  auto impl = std::make_unique<Impl>(std::make_unique<detail::Tree>(text.size()));
  auto root = detail::parse_into(*impl->tree, text, &impl->outline);
  if (!root) return std::unexpected(root.error());
  impl->tree->root = *root;
  impl->text = std::string(text);
  // The text as read, for the read-back check, in the tree's own pages.
  impl->log = detail::EditLog(impl->tree->keep(text));
  return Document(std::move(impl));
}

namespace {

// What an edit changes: the text, its tree and their records.
struct Parts {
  std::string& text;
  detail::Tree& tree;
  detail::Shifts& shifts;
  detail::EditLog& log;
};

// Splices the edit into the text and the value into `table` under `key`,
// keeping every recorded offset true, so no edit needs a fresh read.
std::expected<void, std::string> commit(const Parts& d, Node& table,
                                        const std::vector<std::string>& table_path,
                                        const std::string& key, const std::string& value_text,
                                        const Edit& edit, detail::Change change) {
  const detail::Shifts& shifts = d.shifts;
  // Read the value alone first: text that does not read back changes nothing.
  auto fragment = detail::parse_into(d.tree, "v = " + value_text);
  if (!fragment) return std::unexpected("写入的值不是有效的 TOML: " + fragment.error());
  Node* value = (*fragment)->branch->members.begin()->second;
  value->line_begin = value->line_end = kNone;

  d.log.splice(d.text, edit.at, edit.erase, edit.insert, std::move(change));
  const auto delta =
      static_cast<std::ptrdiff_t>(edit.insert.size()) - static_cast<std::ptrdiff_t>(edit.erase);
  if (edit.erase > 0) {
    d.shifts.shift(edit.at + edit.erase, edit.at + edit.erase, delta);
  } else {
    d.shifts.shift(edit.at, edit.at + 1, delta);
  }
  if (edit.ends_last_line) d.shifts.extend_line_ends(edit.at, edit.at + edit.line_at);
  const std::size_t value_begin = edit.at + edit.value_at;
  shifts.place(*value, static_cast<std::ptrdiff_t>(value_begin) - static_cast<std::ptrdiff_t>(4));

  auto slot = table.branch->members.find(key);
  if (slot != table.branch->members.end()) {  // a replaced value keeps its line
    shifts.settle(*slot->second);
    value->line_begin = slot->second->line_begin;
    value->line_end = slot->second->line_end;
    slot->second = value;
    return {};
  }
  Node& added = *table.branch->members.emplace(d.tree.keep(key), value).first->second;
  if (edit.line_at == kNone) {
    Node& host = table.form == Form::kDotted ? *table.branch->host : table;
    shifts.settle(host);
    host.branch->last_value_end = added.end;
    host.branch->last_key_begin = edit.at + edit.key_at;
    return {};
  }
  added.line_begin = edit.at + edit.line_at;
  added.line_end = edit.at + edit.line_end_at;
  if (table.form == Form::kImplicit) {
    table.form = Form::kHeader;
    // The new header is now the first to name the implicit tables above it.
    Node* above = d.tree.root;
    for (std::size_t i = 0; i + 1 < table_path.size(); ++i) {
      above = above->branch->members.find(table_path[i])->second;
      shifts.settle(*above);
      if (above->form == Form::kImplicit &&
          above->branch->first_header == edit.at + edit.insert.size()) {
        above->branch->first_header = edit.at;
      }
    }
  }
  if (table.form == Form::kDotted) {
    Node* on_path = table.branch->host;
    note_line(shifts, *on_path, added.line_begin, added.line_end);
    for (std::string_view part : table.branch->rel) {
      on_path = on_path->branch->members.find(part)->second;
      note_line(shifts, *on_path, added.line_begin, added.line_end);
    }
  } else {
    note_line(shifts, table, added.line_begin, added.line_end);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> Document::set(const std::vector<std::string>& path,
                                               const Json& value) {
  if (path.empty()) return std::unexpected(std::string("键路径为空"));
  const std::string& text = impl_->text;
  const detail::Shifts& shifts = impl_->shifts;
  const Parts parts{impl_->text, *impl_->tree, impl_->shifts, impl_->log};
  // Where a new key goes depends on the table's own offsets, and those of
  // the table whose pairs define it.
  const auto add_to = [&](Node& table, const std::vector<std::string>& table_path,
                          const std::string& key, const std::string& value_text) {
    shifts.settle(table);
    if (table.branch->host != nullptr) shifts.settle(*table.branch->host);
    return commit(parts, table, table_path, key, value_text,
                  insert_into(text, table, table_path, key, value_text), {path, value});
  };

  Node* table = impl_->tree->root;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    auto it = table->branch->members.find(path[i]);
    if (it == table->branch->members.end()) {
      // The rest of the path becomes nested inline tables under path[i].
      Json nested = value;
      for (std::size_t j = path.size() - 1; j > i; --j) nested = Json::object({{path[j], nested}});
      auto encoded = detail::encode_value(nested);
      if (!encoded) return std::unexpected(encoded.error());
      const std::vector<std::string> prefix(path.begin(),
                                            path.begin() + static_cast<std::ptrdiff_t>(i));
      return add_to(*table, prefix, path[i], *encoded);
    }
    if (it->second->kind != Kind::kTable) {
      Node& in_the_way = *it->second;
      shifts.settle(in_the_way);
      const std::size_t at = in_the_way.begin != kNone ? in_the_way.begin : in_the_way.line_begin;
      const detail::EditLog& log = impl_->log;
      return std::unexpected(text_position(log.as_read(text), log.offset_as_read(at)) + ": " +
                             detail::show_path(path, i + 1) + " 的值不是表，无法在其中写入");
    }
    table = it->second;
  }

  auto it = table->branch->members.find(path.back());
  if (it == table->branch->members.end()) {
    auto encoded = detail::encode_value(value);
    if (!encoded) return std::unexpected(encoded.error());
    const std::vector<std::string> prefix(path.begin(), path.end() - 1);
    return add_to(*table, prefix, path.back(), *encoded);
  }
  Node& old = *it->second;
  shifts.settle(old);
  if (old.begin == kNone) {
    return std::unexpected(detail::show_path(path, path.size()) + " 是一个表，不能改写为单个值");
  }
  // A value that stays keeps its bytes, and costs nothing.
  if (detail::same_value(old, value)) return {};
  auto encoded = detail::encode_value(value);
  if (!encoded) return std::unexpected(encoded.error());
  return commit(parts, *table, {}, path.back(), *encoded,
                Edit{old.begin, old.end - old.begin, *encoded, 0}, {path, value});
}

bool Document::remove(std::string_view key) {
  Impl& d = *impl_;
  const detail::Shifts& shifts = d.shifts;
  Node& root = *d.tree->root;
  auto it = root.branch->members.find(key);
  if (it == root.branch->members.end()) return false;
  shifts.settle(*it->second);
  const std::size_t begin = it->second->line_begin, end = it->second->line_end;
  if (begin == kNone) return false;  // a table section, not a key line
  d.log.splice(d.text, begin, end - begin, "", {{std::string(key)}, std::nullopt});
  root.branch->members.erase(it);
  d.shifts.shift(end, end, -static_cast<std::ptrdiff_t>(end - begin));

  // The root's last pair line may have been this one.
  shifts.settle(root);
  root.branch->append_at = root.branch->indent_from = kNone;
  for (const auto& [name, member] : root.branch->members) {
    shifts.settle(*member);
    if (member->line_begin != kNone) {
      note_line(shifts, root, member->line_begin, member->line_end);
    } else if (member->form == Form::kDotted && member->branch->host == &root) {
      note_line(shifts, root, member->branch->indent_from, member->branch->append_at);
    }
  }
  return true;
}

std::optional<Json> Document::get(const std::vector<std::string>& path) const {
  const Node* node = impl_->tree->root;
  for (const std::string& key : path) {
    if (node->kind != Kind::kTable) return std::nullopt;
    auto it = node->branch->members.find(key);
    if (it == node->branch->members.end()) return std::nullopt;
    node = it->second;
  }
  return detail::to_json(*node);
}

Json Document::to_json() const {
  return detail::to_json(*impl_->tree->root);
}

std::string Document::to_string() const {
  return impl_->text;
}

std::string Document::take_text() && {
  return std::move(impl_->text);
}

std::optional<Document::ReadBackFault> Document::read_back_fault() const {
  auto fault = impl_->log.check(impl_->text, impl_->outline);
  if (!fault) return std::nullopt;
  return ReadBackFault{fault->unreadable, std::move(fault->detail)};
}

}  // namespace parvo::toml
