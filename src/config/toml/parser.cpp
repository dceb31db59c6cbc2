/*
 * Turns TOML text into a Tree of Nodes and records the byte offsets each part came from. `run`
 * reads one top-level statement per pass: a blank or comment line, a table header, or a key/value
 * pair. A header moves `current_` and `current_depth_`, and each later pair goes into that table.
 * A value is read before its key's tables are made or checked, and nested values recurse through
 * `read_value`. Any error throws a `Failure` holding an offset; `parse_into` catches it and
 * prefixes the text position. When an `Outline` is given, it also collects the start of each
 * statement line and each header line.
 */
#include "config/toml/parser.hpp"

#include <algorithm>

#include "config/toml/encode.hpp"
#include "config/toml/scalar.hpp"
#include "config/toml/utf8.hpp"
#include "core/nesting.hpp"
#include "core/text_position.hpp"
#include "core/utf8_text.hpp"

namespace parvo::toml::detail {
namespace {

// Message for both key-path and value depth overflows; the limit `kMaxNesting` counts tables and
// arrays below the root.
std::string too_deep() {
  return "嵌套超过 " + std::to_string(kMaxNesting) + " 层";
}

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// A scalar token is gathered greedily from these characters, and `read_scalar` then decides
// whether it is a number, date or other kind, so "+inf" and "1979-05-27T07:32:00" are each read as
// one token.
bool is_scalar_char(char c) {
  return is_bare_key_char(c) || c == '+' || c == '.' || c == ':';
}

// Tab is the only C0 byte allowed; bytes of 0x80 and above pass, since the text has already been
// checked as UTF-8.
bool is_control(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

// Thrown inside the parser only; parse_tree turns it into a value.
struct Failure {
  // Byte offset into the parsed text; `parse_into` converts it to a readable position.
  std::size_t at;
  std::string what;
};

class Parser {
 public:
  Parser(std::string_view s, Outline* outline, Tree& tree)
      : s_(s), outline_(outline), tree_(tree) {}

  // The UTF-8 check comes first so that all later scanning can work byte by byte. A statement's
  // start is pushed before its blanks are skipped, and the final pass pushes the end offset too:
  // "a=1\n" gives lines {0, 4}.
  Node* run() {
    if (auto bad = first_invalid_utf8(s_)) fail("不是有效的 UTF-8 文本", *bad);
    root_ = tree_.make(Kind::kTable, Form::kRoot);
    current_ = root_;
    // The BOM is skipped only at offset 0, so the first recorded line starts at 3.
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    // Comment lines right above a header belong with it: `comment_run` is
    // where the current run of comment-only lines began.
    std::size_t comment_run = kNone;
    while (true) {
      const std::size_t line_begin = pos_;
      if (outline_ != nullptr) outline_->lines.push_back(line_begin);
      skip_blanks();
      if (at_end()) break;
      const char c = s_[pos_];
      // "# x\n# y\n[t]" gives the header a lead of 0; a blank line, a pair or a header resets the
      // run.
      if (c == '#') {
        if (comment_run == kNone) comment_run = line_begin;
        end_of_line();
      } else if (c == '\n' || c == '\r') {
        comment_run = kNone;
        end_of_line();
      } else if (c == '[') {
        if (outline_ != nullptr) outline_->headers.push_back(line_begin);
        header(comment_run == kNone ? line_begin : comment_run);
        comment_run = kNone;
      } else {
        comment_run = kNone;
        pair_line();
      }
    }
    return root_;
  }

 private:
  struct Pair {
    Node* value;
    std::vector<Node*> dotted;  // dotted tables the key went through
  };

  [[noreturn]] void fail(std::string what, std::size_t at) { throw Failure{at, std::move(what)}; }
  [[noreturn]] void fail(std::string what) { fail(std::move(what), pos_); }

  bool at_end() const { return pos_ >= s_.size(); }
  // Returns '\0' past the end, so a lookahead at the end of the text matches nothing.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0';
  }
  bool looking_at(std::string_view text) const { return s_.substr(pos_).starts_with(text); }

  void skip_blanks() {
    while (!at_end() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }

  // Walks back over indentation, so a pair's recorded line covers its leading blanks.
  std::size_t line_start(std::size_t at) const {
    while (at > 0 && (s_[at - 1] == ' ' || s_[at - 1] == '\t')) --at;
    return at;
  }

  // Stops before '\n' or "\r\n" without consuming it, leaving the line end to `end_of_line`; a
  // '\r' not followed by '\n' fails.
  void comment() {
    ++pos_;  // '#'
    while (!at_end() && s_[pos_] != '\n') {
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '\r') {
        if (peek(1) == '\n') return;
        fail("回车符后缺少换行符");
      }
      if (is_control(c)) fail("注释中含有控制字符");
      ++pos_;
    }
  }

  // Optional blanks and comment, then a line end or the end of the text.
  void end_of_line() {
    skip_blanks();
    if (peek() == '#') comment();
    if (at_end()) return;
    if (s_[pos_] == '\n') {
      ++pos_;
    } else if (looking_at("\r\n")) {
      pos_ += 2;
    } else {
      fail("此处应为行尾");
    }
  }

  // Blanks, comments and line ends, as allowed between the elements of an
  // array and (since TOML 1.1) between the pairs of an inline table.
  void skip_space_across_lines() {
    while (true) {
      skip_blanks();
      if (peek() == '#') comment();
      if (peek() == '\n') {
        ++pos_;
      } else if (looking_at("\r\n")) {
        pos_ += 2;
      } else if (peek() == '\r') {
        fail("回车符后缺少换行符");
      } else {
        return;
      }
    }
  }

  // After the pair and its line end, marks where the line ended on the value, the current table
  // and each dotted table the key went through.
  void pair_line() {
    const std::size_t line_begin = line_start(pos_);
    Pair pair = key_value(current_, current_depth_);
    end_of_line();
    pair.value->line_begin = line_begin;
    pair.value->line_end = pos_;
    current_->branch->append_at = pos_;
    current_->branch->indent_from = line_begin;
    for (Node* table : pair.dotted) {
      table->branch->append_at = pos_;
      table->branch->indent_from = line_begin;
    }
  }

  // key = value, placed into `table` (`depth` tables below the root); dotted
  // keys make tables hosted by it.
  Pair key_value(Node* table, int depth) {
    const std::size_t key_at = pos_;
    std::vector<std::string> keys = key();
    // The last key names the value and the earlier keys name tables. Under [a] (depth 1), "b.c =
    // 1" gives value_depth 3, so the deepest table b sits at depth 2.
    const int value_depth = depth + static_cast<int>(keys.size());
    if (value_depth - 1 > kMaxNesting) fail(too_deep(), key_at);
    skip_blanks();
    if (peek() != '=') fail("键后应为等号（=）");
    ++pos_;
    skip_blanks();
    Node* value = read_value(value_depth);

    Pair pair{value, {}};
    Node* t = table;
    // Each key but the last must name a table. A missing key becomes a Dotted table hosted by
    // `table`, and an Implicit table from a header path turns Dotted. Any other table may be
    // extended only if it is Dotted from this same host, so "[a]" followed by "a.x = 1" at the
    // root fails.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      auto it = t->branch->members.find(keys[i]);
      if (it == t->branch->members.end()) {
        Node* child = tree_.make(Kind::kTable, Form::kDotted);
        host_by(*child, table, keys, i + 1);
        it = t->branch->members.emplace(tree_.keep(keys[i]), child).first;
      } else {
        Node* n = it->second;
        if (n->kind != Kind::kTable) fail("键路径上已有不是表的值", key_at);
        if (n->form == Form::kImplicit) {
          n->form = Form::kDotted;
          host_by(*n, table, keys, i + 1);
        } else if (n->form != Form::kDotted || n->branch->host != table) {
          fail("已定义的表不能再用点号键扩展", key_at);
        }
      }
      t = it->second;
      pair.dotted.push_back(t);
    }
    // A key may be assigned once; this also rejects a pair that reuses the name of an existing
    // table.
    if (t->branch->members.contains(keys.back())) {
      fail("键重复出现", key_at);
    }
    t->branch->members.emplace(tree_.keep(keys.back()), value);
    return pair;
  }

  // `rel` is the first `count` keys, the path from the host: keys a,b,c with count 2 give a.b.
  void host_by(Node& dotted, Node* host, const std::vector<std::string>& keys, std::size_t count) {
    dotted.branch->host = host;
    dotted.branch->rel.clear();
    for (std::size_t k = 0; k < count; ++k) dotted.branch->rel.push_back(tree_.keep(keys[k]));
  }

  // Blanks are allowed around dots, so "a . b" reads as {a, b}.
  std::vector<std::string> key() {
    std::vector<std::string> parts;
    while (true) {
      parts.push_back(simple_key());
      skip_blanks();
      if (peek() != '.') return parts;
      ++pos_;
      skip_blanks();
    }
  }

  std::string simple_key() {
    // Checked before the single-quote cases, because `basic_string` would read `"""` as an empty
    // string and stop there.
    if (looking_at("\"\"\"") || looking_at("'''")) fail("多行字符串不能作为键");
    if (peek() == '"') return basic_string();
    if (peek() == '\'') return literal_string();
    const std::size_t begin = pos_;
    while (!at_end() && is_bare_key_char(s_[pos_])) ++pos_;
    if (pos_ == begin) fail("此处应为键");
    return std::string(s_.substr(begin, pos_ - begin));
  }

  // `lead`: start of the header line, or of the comment lines right above it.
  void header(std::size_t lead) {
    // Only "[[" with no blank between marks an array of tables.
    const bool array = peek(1) == '[';
    pos_ += array ? 2 : 1;
    skip_blanks();
    const std::size_t key_at = pos_;
    std::vector<std::string> keys = key();
    skip_blanks();
    if (array ? !looking_at("]]") : peek() != ']') fail(array ? "此处应为 ]]" : "此处应为 ]");
    pos_ += array ? 2 : 1;
    end_of_line();

    Node* t = root_;
    // An array of tables is two levels: the array and its element. Checked
    // on the way, so no deeper tree is ever built.
    int depth = array ? 2 : 1;
    // Prefix keys that are missing become Implicit tables that remember `lead`. Non-inline tables
    // are entered, and an array of tables is entered through its last element, which adds two
    // levels. For [a.b] with `a` missing, depth goes from 1 to 2 and passes the check.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      if (depth > kMaxNesting) fail(too_deep(), key_at);
      auto it = t->branch->members.find(keys[i]);
      if (it == t->branch->members.end()) {
        Node* child = tree_.make(Kind::kTable, Form::kImplicit);
        child->branch->first_header = lead;
        it = t->branch->members.emplace(tree_.keep(keys[i]), child).first;
      }
      Node* n = it->second;
      if (n->kind == Kind::kTable && n->form != Form::kInline) {
        t = n;
        depth += 1;
      } else if (n->kind == Kind::kArray && n->array_of_tables) {
        // An array flagged `array_of_tables` is only created below, where it gets its first
        // element right away, so `back()` has an element.
        t = n->branch->items.back();
        depth += 2;
      } else {
        fail("该表不能再用表头扩展", key_at);
      }
    }
    // Checks the header's own table, which the loop above does not reach.
    if (depth > kMaxNesting) fail(too_deep(), key_at);
    current_depth_ = depth;
    const std::string& last = keys.back();
    auto it = t->branch->members.find(last);
    // A plain header may only create a table or claim an Implicit one. A repeated [a], or a header
    // naming a Dotted or inline table or any other value, fails.
    if (!array) {
      if (it == t->branch->members.end()) {
        it = t->branch->members.emplace(tree_.keep(last), tree_.make(Kind::kTable, Form::kHeader))
                 .first;
      } else if (it->second->kind == Kind::kTable && it->second->form == Form::kImplicit) {
        it->second->form = Form::kHeader;
      } else {
        fail("该表已经定义过", key_at);
      }
      current_ = it->second;
    } else {
      if (it == t->branch->members.end()) {
        Node* list = tree_.make(Kind::kArray, Form::kValue);
        list->array_of_tables = true;
        it = t->branch->members.emplace(tree_.keep(last), list).first;
      } else if (it->second->kind != Kind::kArray || !it->second->array_of_tables) {
        fail("该键已定义为其他类型的值", key_at);
      }
      // Each [[x]] appends a new element and makes it the table that later pairs go into.
      it->second->branch->items.push_back(tree_.make(Kind::kTable, Form::kArrayElement));
      current_ = it->second->branch->items.back();
    }
    // `indent_from` stays kNone until a pair is placed under this header.
    current_->branch->append_at = pos_;
    current_->branch->indent_from = kNone;
    if (outline_ != nullptr) {
      outline_->last_header = std::move(keys);
      outline_->last_is_array = array;
    }
  }

  // `depth`: tables and arrays above the value, itself included.
  Node* read_value(int depth) {
    // Only arrays and inline tables add a level, so a scalar may sit at any depth the key check
    // allowed. The node starts as a string, and its kind is set by the branch taken.
    if ((peek() == '[' || peek() == '{') && depth > kMaxNesting) fail(too_deep());
    Node* node = tree_.make(Kind::kString, Form::kValue);
    node->begin = pos_;
    const char c = peek();
    if (c == '"') {
      node->kind = Kind::kString;
      node->text = tree_.keep(looking_at("\"\"\"") ? multi_line_basic_string() : basic_string());
    } else if (c == '\'') {
      node->kind = Kind::kString;
      node->text = tree_.keep(looking_at("'''") ? multi_line_literal_string() : literal_string());
    } else if (c == '[') {
      read_array(*node, depth);
    } else if (c == '{') {
      read_inline_table(*node, depth);
    } else if (looking_at("true") || looking_at("false")) {
      node->kind = Kind::kBool;
      node->boolean = c == 't';
      pos_ += node->boolean ? 4 : 5;
    } else {
      read_scalar_token(*node);
    }
    node->end = pos_;
    return node;
  }

  // "1979-05-27 07:32:00" first yields "1979-05-27". Because the blank is followed by something
  // like a time, the token is extended across it; "1979-05-27 # c" stays a date.
  void read_scalar_token(Node& node) {
    const std::size_t begin = pos_;
    while (!at_end() && is_scalar_char(s_[pos_])) ++pos_;
    if (pos_ == begin) fail("此处应为值");
    // "1979-05-27 07:32:00": the blank may separate date and time.
    if (is_full_date(s_.substr(begin, pos_ - begin)) && peek() == ' ' &&
        starts_like_time(s_.substr(pos_ + 1))) {
      ++pos_;
      while (!at_end() && is_scalar_char(s_[pos_])) ++pos_;
    }
    const std::string_view token = s_.substr(begin, pos_ - begin);
    auto scalar = read_scalar(token);
    if (!scalar) fail(scalar.error(), begin);
    node.kind = scalar->kind;
    node.integer = scalar->integer;
    node.real = scalar->real;
    // Only date-times keep their source text; other kinds keep the converted number or bool.
    if (node.kind == Kind::kDateTime) node.text = tree_.keep(token);
  }

  // Each element is one level deeper. A comma followed by ']' is accepted, so "[1, 2,]" reads.
  void read_array(Node& node, int depth) {
    tree_.branch_out(node, Kind::kArray);
    ++pos_;  // '['
    while (true) {
      skip_space_across_lines();
      if (peek() == ']') break;
      node.branch->items.push_back(read_value(depth + 1));
      skip_space_across_lines();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != ']') fail("数组中此处应为逗号或 ]");
      break;
    }
    ++pos_;  // ']'
  }

  // TOML 1.1: pairs may stand on lines of their own, with comments, and the
  // last may be followed by a comma.
  void read_inline_table(Node& node, int depth) {
    // Passing the inline table as the host means dotted keys inside it make tables hosted by it.
    // `open`, `close`, `last_key_begin` and `last_value_end` keep the offsets of its braces, its
    // last key and its last value. "{ }" and "{a = 1,}" both read.
    tree_.branch_out(node, Kind::kTable);
    node.form = Form::kInline;
    node.branch->open = pos_;
    ++pos_;  // '{'
    skip_space_across_lines();
    while (peek() != '}') {
      node.branch->last_key_begin = pos_;
      Pair pair = key_value(&node, depth);
      node.branch->last_value_end = pair.value->end;
      skip_space_across_lines();
      if (peek() == ',') {
        ++pos_;
        skip_space_across_lines();
        continue;
      }
      if (peek() != '}') fail("内联表中此处应为逗号或 }");
    }
    node.branch->close = pos_;
    ++pos_;  // '}'
  }

  void escape(std::string& out) {
    ++pos_;  // '\\'
    const char c = peek();
    // \e since TOML 1.1
    static constexpr std::string_view kFrom = "btnfre\"\\";
    static constexpr std::string_view kTo = "\b\t\n\f\r\x1B\"\\";
    // Single-letter escapes map by position in the two tables: 'e' maps to 0x1B.
    if (const std::size_t i = kFrom.find(c); c != '\0' && i != std::string_view::npos) {
      out += kTo[i];
      ++pos_;
      return;
    }
    // \xHH (TOML 1.1) names a code point up to U+00FF, not a byte.
    if (c != 'x' && c != 'u' && c != 'U') fail("无效的转义序列");
    const std::size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
    const std::size_t at = pos_ - 1;
    ++pos_;
    char32_t cp = 0;
    for (std::size_t i = 0; i < digits; ++i, ++pos_) {
      const char h = peek();
      int v = 0;
      if (h >= '0' && h <= '9') {
        v = h - '0';
      } else if (h >= 'a' && h <= 'f') {
        v = h - 'a' + 10;
      } else if (h >= 'A' && h <= 'F') {
        v = h - 'A' + 10;
      } else {
        fail("无效的 Unicode 转义", at);
      }
      cp = cp * 16 + static_cast<char32_t>(v);
    }
    // Surrogates and values above U+10FFFF are rejected; a \x escape is at most 0xFF and always
    // passes.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      fail("Unicode 转义不是有效字符", at);
    }
    append_utf8(out, cp);
  }

  std::string basic_string() {
    // `begin` is the opening quote, so an unterminated string is reported where it starts.
    const std::size_t begin = pos_++;
    std::string out;
    while (true) {
      if (at_end()) fail("字符串没有结束", begin);
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        escape(out);
        continue;
      }
      if (c == '\n' || c == '\r') fail("单行字符串中不能换行");
      if (is_control(c)) fail("字符串中含有控制字符");
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  std::string literal_string() {
    const std::size_t begin = pos_++;
    std::string out;
    while (true) {
      if (at_end()) fail("字符串没有结束", begin);
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '\'') {
        ++pos_;
        return out;
      }
      if (c == '\n' || c == '\r') fail("单行字符串中不能换行");
      if (is_control(c)) fail("字符串中含有控制字符");
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  // A line end right after the opening quotes is not part of the string.
  void skip_first_line_end() {
    if (peek() == '\n') {
      ++pos_;
    } else if (looking_at("\r\n")) {
      pos_ += 2;
    }
  }

  // Up to two quotes may touch the closing three; more than five in a row is an error.
  bool closing_quotes(char quote, std::string& out) {
    // Counts the whole run of quotes. Two quotes add two characters and go on; four close the
    // string and add one; six fail.
    std::size_t n = 0;
    while (peek(n) == quote) ++n;
    if (n < 3) {
      out.append(n, quote);
      pos_ += n;
      return false;
    }
    if (n > 5) fail("多行字符串结尾的引号过多");
    out.append(n - 3, quote);
    pos_ += n;
    return true;
  }

  // Line ends inside multi-line strings read as "\n", whatever the file uses.
  bool line_end(std::string& out) {
    // A '\r' must be followed by '\n', and the pair is stored as one "\n".
    if (peek() == '\n') {
      out += '\n';
      ++pos_;
      return true;
    }
    if (peek() == '\r') {
      if (peek(1) != '\n') fail("回车符后缺少换行符");
      out += '\n';
      pos_ += 2;
      return true;
    }
    return false;
  }

  std::string multi_line_basic_string() {
    const std::size_t begin = pos_;
    pos_ += 3;
    skip_first_line_end();
    std::string out;
    while (true) {
      if (at_end()) fail("字符串没有结束", begin);
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        if (closing_quotes('"', out)) return out;
        continue;
      }
      // A backslash followed only by blanks up to a line end removes that line end and all blanks
      // and line ends after it: "a \\\n   b" reads as "a b". The removed line ends go into a
      // string that is thrown away.
      if (c == '\\') {
        std::size_t look = pos_ + 1;
        while (look < s_.size() && (s_[look] == ' ' || s_[look] == '\t')) ++look;
        if (look < s_.size() && (s_[look] == '\n' || s_.substr(look).starts_with("\r\n"))) {
          pos_ = look;
          while (true) {
            skip_blanks();
            std::string dropped;
            if (!line_end(dropped)) break;
          }
          continue;
        }
        escape(out);
        continue;
      }
      if (line_end(out)) continue;
      if (is_control(c)) fail("字符串中含有控制字符");
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  std::string multi_line_literal_string() {
    const std::size_t begin = pos_;
    pos_ += 3;
    skip_first_line_end();
    std::string out;
    while (true) {
      if (at_end()) fail("字符串没有结束", begin);
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '\'') {
        if (closing_quotes('\'', out)) return out;
        continue;
      }
      if (line_end(out)) continue;
      if (is_control(c)) fail("字符串中含有控制字符");
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  // Must stay valid while the parser runs; nodes receive their text through `tree_.keep`.
  std::string_view s_;
  Outline* outline_;
  std::size_t pos_ = 0;
  Tree& tree_;
  Node* root_ = nullptr;
  // The table that pairs go into: the root, or the table named by the last header;
  // `current_depth_` is its level below the root.
  Node* current_ = nullptr;
  int current_depth_ = 0;
};

}  // namespace

// Encodes up to `count` keys as TOML keys joined by '.'; a `count` past the end is limited to the
// keys given.
std::string show_path(const std::vector<std::string>& keys, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < keys.size(); ++i) {
    if (i > 0) out += '.';
    out += encode_key(keys[i]);
  }
  return out;
}

std::expected<std::unique_ptr<Tree>, std::string> parse_tree(std::string_view text,
                                                             Outline* outline) {
  auto tree = std::make_unique<Tree>(text.size());
  auto root = parse_into(*tree, text, outline);
  if (!root) return std::unexpected(std::move(root.error()));
  // The root is set only after a parse with no error.
  tree->root = *root;
  return tree;
}

std::expected<Node*, std::string> parse_into(Tree& tree, std::string_view text, Outline* outline) {
  try {
    // Only `Failure` is caught here, and its offset is turned into a text position before the
    // message.
    return Parser(text, outline, tree).run();
  } catch (const Failure& failure) {
    return std::unexpected(text_position(text, failure.at) + ": " + failure.what);
  }
}

}  // namespace parvo::toml::detail
