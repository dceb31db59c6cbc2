#include "config/yaml/tab_check.hpp"

#include <algorithm>

#include "core/text_position.hpp"

namespace parvo::yaml {
namespace {

// Where a token may start, the scan may take a token for text or text for a
// token; each guess keeps the tab it meets inside quotes or a block scalar,
// so a file the reader takes is never refused.
class TabScan {
 public:
  explicit TabScan(std::string_view s) : s_(s) {}

  // Where the first refused tab stands, or the text's size.
  std::size_t first_bad_tab() {
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    while (true) {
      if (!to_token()) return pos_;
      if (pos_ >= s_.size()) return pos_;
      token();
    }
  }

 private:
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  char peek(std::size_t ahead = 0) const { return at(pos_ + ahead); }
  static bool is_break(char c) { return c == '\n' || c == '\r'; }
  static bool is_space(char c) { return c == ' ' || c == '\t' || is_break(c) || c == '\0'; }
  static bool is_flow_mark(char c) {
    return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
  }
  bool at_line_start() const { return pos_ == 0 || s_[pos_ - 1] == '\n'; }
  void to_line_end() {
    while (pos_ < s_.size() && !is_break(s_[pos_])) ++pos_;
  }

  // Blanks, comments and line ends; false at a tab.
  bool to_token() {
    while (true) {
      while (peek() == ' ') ++pos_;
      if (peek() == '\t') return false;
      if (peek() == '#') to_line_end();
      if (!is_break(peek())) return true;
      ++pos_;
    }
  }

  void token() {
    const char c = peek();
    if (at_line_start() &&
        (s_.substr(pos_).starts_with("---") || s_.substr(pos_).starts_with("...")) &&
        is_space(peek(3))) {
      pos_ += 3;
    } else if (at_line_start() && c == '%') {
      to_line_end();
    } else if (c == '"') {
      for (++pos_; pos_ < s_.size() && s_[pos_] != '"'; ++pos_) {
        if (s_[pos_] == '\\') ++pos_;
      }
      ++pos_;
    } else if (c == '\'') {
      for (++pos_; pos_ < s_.size(); ++pos_) {
        if (s_[pos_] != '\'') continue;
        if (peek(1) != '\'') break;
        ++pos_;
      }
      ++pos_;
    } else if (c == '[' || c == '{') {
      ++flow_;
      ++pos_;
    } else if (c == ']' || c == '}') {
      flow_ -= std::min<std::size_t>(flow_, 1);
      ++pos_;
    } else if (c == ',' || ((c == '-' || c == '?' || c == ':') && is_space(peek(1))) ||
               (c == ':' && flow_ > 0)) {
      ++pos_;
    } else if ((c == '|' || c == '>') && flow_ == 0) {
      block_scalar();
    } else if (c == '&' || c == '*' || c == '!') {
      while (!is_space(peek()) && !(flow_ > 0 && is_flow_mark(peek()))) ++pos_;
    } else {
      plain();
    }
  }

  bool ends_plain_chunk() const {
    const char c = peek();
    if (is_space(c)) return true;
    if (c == ':' && (is_space(peek(1)) || (flow_ > 0 && is_flow_mark(peek(1))))) return true;
    return flow_ > 0 && (is_flow_mark(c) || c == '?');
  }

  // Words joined by blanks; a line end, a comment, a ": " or a tab ends it.
  void plain() {
    const std::size_t begin = pos_;
    while (true) {
      while (!ends_plain_chunk()) ++pos_;
      if (pos_ == begin) ++pos_;  // a mark that starts no token: taken as text
      const std::size_t blanks_from = pos_;
      while (peek() == ' ') ++pos_;
      const char c = peek();
      if (pos_ == blanks_from || c == '#' || c == '\t' || is_break(c) || c == '\0' ||
          ends_plain_chunk()) {
        return;
      }
    }
  }

  // The header's rest of line, then every line indented at least as far as
  // the first line of text (blank lines inside included).
  void block_scalar() {
    ++pos_;
    while (peek() == '+' || peek() == '-' || (peek() >= '0' && peek() <= '9')) ++pos_;
    while (peek() == ' ') ++pos_;
    if (peek() == '\t') return;
    to_line_end();
    std::size_t indent = 0;
    while (pos_ < s_.size()) {
      pos_ += s_.substr(pos_).starts_with("\r\n") ? 2 : 1;  // the line end
      const std::size_t begin = pos_;
      while (peek() == ' ') ++pos_;
      if (pos_ >= s_.size()) return;
      if (is_break(peek())) continue;  // a blank line
      const std::size_t spaces = pos_ - begin;
      if (indent == 0) indent = spaces;
      if (indent == 0 || spaces < indent) {
        pos_ = begin;
        return;
      }
      to_line_end();
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t flow_ = 0;
};

}  // namespace

Result<void> check_tabs(std::string_view text) {
  const std::size_t at = TabScan(text).first_bad_tab();
  if (at < text.size()) return fail(text_position(text, at) + ": 此处不能使用制表符");
  return {};
}

}  // namespace parvo::yaml
