/*
 * Checks JSON text against a reader's dialect in one pass, and turns accepted text into strict
 * JSON for the parser. Checker moves a single index i_ through blank(), key(), string(), number(),
 * identifier() and literal(), using an explicit stack of open brackets instead of recursion. It
 * stops at the first fault with its byte offset, and records in Checked whether comments, trailing
 * commas or JSON5 forms appeared, along with the first thing the editor could not keep.
 * skip_blank, skip_value, blank_extras and strict_from_json5 are lighter scanners that assume text
 * the checker has accepted.
 */
#include "config/json/syntax.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/nesting.hpp"
#include "core/text_position.hpp"

namespace parvo::json {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// Every byte of 0x80 or above counts, so a UTF-8 name passes byte by byte without being decoded.
bool is_ident_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '$' ||
         u >= 0x80;
}
// Callers test for a result below zero, which marks a byte that is not a hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Most of a large file is the inside of strings: it is passed eight bytes
// at a time, up to the first quote, backslash or control character.
std::size_t past_plain(std::string_view s, std::size_t i) {
  // Each word is XORed so that the byte sought becomes zero. For each byte, (x - 0x01) & ~x sets
  // the high bit of a zero byte, and (w - 0x20) & ~w sets it for a byte below 0x20. Borrows can
  // add false hits only above a true one, so the loop breaks only when the word holds a real hit.
  // Bytes of 0x80 and above never hit, because ~w clears their high bit. The byte loop below then
  // finds the exact position and handles the last bytes.
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const std::uint64_t quote = w ^ (ones * '"'), slash = w ^ (ones * '\\');
    // A byte's high bit here: it is zero (the quote, the backslash) or
    // below 0x20.
    const std::uint64_t hit =
        ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((w - ones * 0x20) & ~w);
    if (hit & highs) break;
  }
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c < 0x20) break;
    ++i;
  }
  return i;
}

// The blanks JSON5 reads beyond JSON's: their size in bytes at `i`, or 0.
std::size_t json5_blank_size(std::string_view s, std::size_t i) {
  // The view is clipped near the end, so one- and two-byte blanks are tested before the length
  // check. The size returned is the byte length of the matched UTF-8 sequence, so callers skip the
  // whole character.
  const std::string_view at = s.substr(i, 3);
  if (at.starts_with('\v') || at.starts_with('\f')) return 1;
  if (at.starts_with("\xC2\xA0")) return 2;
  if (at.size() < 3) return 0;
  const auto b1 = static_cast<unsigned char>(at[1]), b2 = static_cast<unsigned char>(at[2]);
  if (at == kBom || at == "\xE1\x9A\x80" || at == "\xE3\x80\x80") return 3;
  if (at[0] == '\xE2' && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
    return 3;
  }
  return at == "\xE2\x81\x9F" ? 3 : 0;
}

// Past the closing quote of the string that opens at `at` (with " or ');
// past the end of the text when it is not closed. A quote after an odd run
// of backslashes is escaped.
std::size_t string_end(std::string_view s, std::size_t at) {
  // memchr jumps from quote to quote, and the backslashes in front of each are counted, stopping
  // at the opening quote. In "a\\" the final quote follows two backslashes (an even run) and
  // closes the string. In "a\"b" it follows one and is skipped. s.size() + 1 ends any caller loop
  // that tests i < s.size().
  const char quote_char = s[at];
  std::size_t i = at + 1;
  while (i < s.size()) {
    const void* found = std::memchr(s.data() + i, quote_char, s.size() - i);
    if (found == nullptr) break;
    const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - s.data());
    std::size_t run = quote;
    while (run > at + 1 && s[run - 1] == '\\') --run;
    if ((quote - run) % 2 == 0) return quote + 1;
    i = quote + 1;
  }
  return s.size() + 1;
}

// What skip_value must look at inside an object or array.
constexpr auto kStructural = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("\"'{}[]/")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// One Checker serves one check: i_ and out_ hold the state of a single run. JSON5 implies both
// comments and trailing commas.
class Checker {
 public:
  Checker(std::string_view s, Dialect d)
      : s_(s), d_(d), comments_(d.comments || d.json5), commas_(d.trailing_commas || d.json5) {}

  std::expected<Checked, Fault> run() {
    if (s_.starts_with(kBom)) {
      if (!d_.bom) return std::unexpected(Fault{0, "开头有字节顺序标记 (BOM)，该工具读取时不接受"});
      // out_.start lets every caller slice off the mark.
      i_ = out_.start = kBom.size();
    }
    if (auto f = document()) return std::unexpected(std::move(*f));
    return out_;
  }

 private:
  using Step = std::optional<Fault>;
  static Step at(std::size_t where, const char* kind) { return Fault{where, kind}; }
  void unkept(std::size_t where, const char* kind) {
    // Only the first thing that cannot be kept is recorded; later ones are still accepted.
    if (!out_.unkept) out_.unkept = Fault{where, kind};
  }
  Step extra_comma(std::size_t comma) {
    if (!commas_) {
      return at(comma, comments_ ? "多余的逗号（该工具读取时接受注释，但不接受末尾的逗号）"
                                 : "多余的逗号");
    }
    out_.has_trailing_commas = true;
    return {};
  }

  // The readers that take comments but no trailing commas strip comments,
  // then parse strict JSON. Stripping blanks only a comment's visible
  // characters: a blank that strict JSON does not know (a full-width space,
  // NBSP) is left in place and stops them.
  Step stripped_comment(std::size_t from, std::size_t end) const {
    // A reader that takes trailing commas is not the strip-then-parse kind, so it has nothing to
    // check. Otherwise, only \v, \f and lead bytes from 0xC2 up can begin a wider blank, so
    // json5_blank_size is asked only for those.
    if (commas_) return {};
    for (std::size_t k = from; k < end; ++k) {
      const auto c = static_cast<unsigned char>(s_[k]);
      if ((c == '\v' || c == '\f' || c >= 0xC2) && json5_blank_size(s_, k) != 0) {
        return at(k, "注释中含有全角空格等特殊空白字符，该工具读取时不接受，请改为普通空格");
      }
    }
    return {};
  }

  // Skips JSON blanks, JSON5's wider blanks (accepted but recorded as unkept) and comments, and
  // returns at the first byte that is none of these. A '/' that does not open a comment is a
  // fault.
  Step blank() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (is_blank(c)) {
        ++i_;
        continue;
      }
      if (d_.json5) {
        if (const std::size_t n = json5_blank_size(s_, i_)) {
          unkept(i_, "含有特殊空白字符，Parvo 改写时无法保留，请改为普通空格");
          i_ += n;
          continue;
        }
      }
      if (c != '/') return {};
      const std::size_t from = i_;
      const char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
      if (next != '/' && next != '*') return at(from, "无法识别的字符");
      if (!comments_) return at(from, "含有注释，该工具读取时不接受注释");
      out_.has_comments = true;
      if (next == '/') {
        const auto end = s_.find('\n', i_ + 2);
        const std::size_t line_end = end == std::string_view::npos ? s_.size() : end;
        if (d_.json5 || d_.trailing_commas) {
          // Where a lone CR (for JSON5 also U+2028 or U+2029) ends the
          // comment, the reader reads on after it; the editor ends comments
          // at LF only, so it cannot keep one.
          const std::string_view line = s_.substr(i_, line_end - i_);
          std::size_t stop = line.find('\r');
          // A CR that is the line's last byte is the CR of a CRLF. With no CR, npos + 1 wraps to
          // 0, and the line is never empty because it starts with "//".
          if (stop + 1 == line.size()) stop = std::string_view::npos;  // CRLF
          std::size_t past = 1;
          if (d_.json5) {
            for (const std::string_view separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
              // A separator earlier than the first CR ends the comment there, and past becomes its
              // three bytes.
              if (const auto at_separator = line.find(separator); at_separator < stop) {
                stop = at_separator;
                past = separator.size();
              }
            }
          }
          if (stop != std::string_view::npos) {
            unkept(i_, past == 1 ? "行注释之后只有回车符 (CR) 换行，Parvo 改写时无法保留"
                                 : "行注释之后是行分隔符 (U+2028/U+2029)，Parvo 改写时无法保留");
            // Reading resumes after the break, as the reader does, so in "// a", CR, "b" the "b"
            // is then checked as content.
            i_ += stop + past;
            continue;
          }
        }
        if (auto f = stripped_comment(i_, line_end)) return f;
        i_ = end == std::string_view::npos ? s_.size() : end + 1;
      } else {
        const auto end = s_.find("*/", i_ + 2);
        // An unclosed block comment is reported where it opens.
        if (end == std::string_view::npos) return at(from, "注释没有结束（缺少 */）");
        if (auto f = stripped_comment(i_, end)) return f;
        i_ = end + 2;
      }
    }
    return {};
  }

  Step string() {
    const std::size_t from = i_;
    const char quote_char = s_[i_++];
    if (quote_char == '\'') out_.has_json5_forms = true;
    // Double-quoted text moves fast through past_plain. Single-quoted text is scanned byte by
    // byte, and a double quote inside it is plain text.
    while (true) {
      if (quote_char == '"') {
        i_ = past_plain(s_, i_);
      } else {
        while (i_ < s_.size() && s_[i_] != '\'' && s_[i_] != '\\' &&
               static_cast<unsigned char>(s_[i_]) >= 0x20) {
          ++i_;
        }
      }
      if (i_ >= s_.size()) return at(from, "字符串没有结束（缺少右引号）");
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == quote_char) {
        ++i_;
        return {};
      }
      if (c == '"') {  // inside a string in single quotes
        ++i_;
        continue;
      }
      if (c < 0x20) {
        // JSON5 accepts raw control bytes other than LF and CR, as a JSON5 form; strict JSON never
        // does.
        if (!d_.json5 || c == '\n' || c == '\r') return at(i_, "字符串中有未转义的控制字符");
        out_.has_json5_forms = true;
        ++i_;
        continue;
      }
      const std::size_t escape = i_;
      if (i_ + 1 >= s_.size()) return at(from, "字符串没有结束（缺少右引号）");
      const char e = s_[i_ + 1];
      i_ += 2;
      if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
          e == 't') {
        continue;
      }
      if (e == 'u') {
        if (auto f = unicode_escape(escape)) return f;
        continue;
      }
      // i_ is already past the escaped byte, so s_[i_] is what follows: "\01" is a fault while
      // "\0" alone passes. Any other escaped byte is valid JSON5.
      if (!d_.json5 || (e >= '1' && e <= '9') || (e == '0' && i_ < s_.size() && is_digit(s_[i_]))) {
        return at(escape, "无效的转义序列");
      }
      out_.has_json5_forms = true;
      if (e == 'x') {
        // \x needs exactly two hex digits.
        if (i_ + 2 > s_.size() || hex_value(s_[i_]) < 0 || hex_value(s_[i_ + 1]) < 0) {
          return at(escape, "无效的 \\x 转义");
        }
        i_ += 2;
      } else if (e == '\r' && i_ < s_.size() && s_[i_] == '\n') {
        ++i_;  // a line continued
      }
    }
  }
  Step unicode_escape(std::size_t escape) {
    const auto unit = hex4();
    if (!unit) return at(escape, "无效的 \\u 转义");
    const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    bool lone = *unit >= 0xDC00 && *unit <= 0xDFFF;
    if (high) {
      if (s_.substr(i_, 2) != "\\u") {
        lone = true;
      } else {
        const std::size_t back = i_;
        i_ += 2;
        const auto low = hex4();
        if (!low || *low < 0xDC00 || *low > 0xDFFF) {
          lone = true;
          i_ = back;
        }
      }
    }
    if (!lone) return {};
    // The tools' readers take one (JavaScript keeps it as it is), so the
    // file is not broken; but a value here cannot hold it.
    unkept(escape, "含有孤立的代理项转义，Parvo 改写时无法保留");
    return {};
  }
  // i_ moves only when all four digits are hex.
  std::optional<int> hex4() {
    if (i_ + 4 > s_.size()) return std::nullopt;
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = hex_value(s_[i_ + k]);
      if (h < 0) return std::nullopt;
      v = v * 16 + h;
    }
    i_ += 4;
    return v;
  }

  Step number() {
    const std::size_t from = i_;
    auto digits = [&] {
      const std::size_t start = i_;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      return i_ > start;
    };
    if (s_[i_] == '-' || (d_.json5 && s_[i_] == '+')) {
      if (s_[i_] == '+') out_.has_json5_forms = true;
      ++i_;
    }
    if (d_.json5) {
      for (std::string_view word : {"Infinity", "NaN"}) {
        if (s_.substr(i_, word.size()) == word) {
          unkept(from, "含有 Infinity 或 NaN，Parvo 改写时无法保留");
          i_ += word.size();
          return {};
        }
      }
      // Leading zeros are dropped before counting: more than 16 significant hex digits do not fit
      // 64 bits, so the number is accepted but recorded as unkept.
      if (s_.substr(i_, 2) == "0x" || s_.substr(i_, 2) == "0X") {
        i_ += 2;
        const std::size_t start = i_;
        while (i_ < s_.size() && hex_value(s_[i_]) >= 0) ++i_;
        if (i_ == start) return at(from, "数字格式错误");
        std::size_t lead = start;
        while (lead < i_ && s_[lead] == '0') ++lead;
        if (i_ - lead > 16) unkept(from, "十六进制数太大，Parvo 改写时无法保留");
        out_.has_json5_forms = true;
        return {};
      }
    }
    bool whole = false;
    // A leading zero stands alone: in "012" only "0" is read, and document then faults at "1" for
    // a missing comma.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
      whole = true;
    } else {
      whole = digits();
    }
    // JSON5 allows a number with no whole part (".5") and one with nothing after the dot ("5."),
    // but not a lone ".".
    if (!whole && !(d_.json5 && i_ < s_.size() && s_[i_] == '.')) return at(from, "数字格式错误");
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) {
        if (!d_.json5 || !whole) return at(from, "数字格式错误");
        out_.has_json5_forms = true;  // "5."
      }
      if (!whole) out_.has_json5_forms = true;  // ".5"
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      // An exponent needs at least one digit: "1e" and "1e+" are faults.
      if (!digits()) return at(from, "数字格式错误");
    }
    return {};
  }

  // A JSON5 key without quotes.
  Step identifier() {
    out_.has_json5_forms = true;
    while (i_ < s_.size()) {
      // A wider blank (a full-width space typed before the colon) ends the
      // key for JSON5; it is not part of the name.
      if (json5_blank_size(s_, i_) != 0) break;
      if (is_ident_char(s_[i_])) {
        ++i_;
      } else if (s_[i_] == '\\') {
        const std::size_t escape = i_;
        if (s_.substr(i_ + 1, 1) != "u") return at(escape, "无效的转义序列");
        i_ += 2;
        if (!hex4()) return at(escape, "无效的 \\u 转义");
      } else {
        break;
      }
    }
    return {};
  }

  Step literal() {
    // Only the prefix is matched: "trueX" passes here and document then faults at the X.
    for (std::string_view word : {"true", "false", "null"}) {
      if (s_.substr(i_, word.size()) == word) {
        i_ += word.size();
        return {};
      }
    }
    return at(i_, "无法识别的内容（应为一个值）");
  }

  // After "{" or ",": a key, its colon; or, where allowed, the end of the
  // object. Answers whether the object was closed.
  std::expected<bool, Fault> key(bool after_comma, std::size_t comma) {
    if (auto f = blank()) return std::unexpected(*f);
    if (i_ < s_.size() && s_[i_] == '}') {
      if (after_comma) {
        if (auto f = extra_comma(comma)) return std::unexpected(*f);
      }
      ++i_;
      return true;
    }
    if (i_ >= s_.size()) return std::unexpected(Fault{i_, "内容不完整（缺少右花括号 }）"});
    const char c = s_[i_];
    if (c == '"' || (d_.json5 && c == '\'')) {
      if (auto f = string()) return std::unexpected(*f);
    } else if (d_.json5 && (c == '\\' || (is_ident_char(c) && !is_digit(c)))) {
      if (auto f = identifier()) return std::unexpected(*f);
    } else {
      return std::unexpected(Fault{i_, d_.json5 ? "此处应为键名" : "此处应为带双引号的键名"});
    }
    if (auto f = blank()) return std::unexpected(*f);
    if (i_ >= s_.size() || s_[i_] != ':') {
      return std::unexpected(Fault{i_, "键名之后缺少冒号"});
    }
    ++i_;
    return false;
  }

  // want_value alternates between reading a value and reading what follows it. `open` holds only
  // non-empty containers that are still open, and the loop ends only when the stack is empty and
  // the text is used up.
  Step document() {
    std::vector<char> open;  // '{' or '['
    bool want_value = true;
    while (true) {
      if (auto f = blank()) return f;
      if (want_value) {
        if (i_ >= s_.size()) return at(i_, "内容不完整（此处缺少值）");
        const char c = s_[i_];
        if (c == '{' || c == '[') {
          // The depth limit is checked before the bracket is entered, and a fault reports the
          // bracket's own position.
          if (open.size() >= static_cast<std::size_t>(kMaxNesting)) {
            return Fault{i_, "嵌套超过 " + std::to_string(kMaxNesting) + " 层"};
          }
          ++i_;
          if (c == '{') {
            // key() reads the first key and its colon, so the loop next reads that member's value.
            auto closed = key(false, 0);
            if (!closed) return closed.error();
            if (*closed) {
              want_value = false;
              continue;
            }
          } else {
            if (auto f = blank()) return f;
            if (i_ < s_.size() && s_[i_] == ']') {
              ++i_;
              want_value = false;
              continue;
            }
          }
          // An empty container is a complete value and is never pushed.
          open.push_back(c);
          continue;
        }
        Step f;
        // JSON5 numbers may also start with '+' or '.', or be Infinity or NaN.
        const bool json5_number = d_.json5 && (c == '+' || c == '.' || c == 'I' || c == 'N');
        if (c == '"' || (d_.json5 && c == '\'')) {
          f = string();
        } else if (c == '-' || is_digit(c) || json5_number) {
          f = number();
        } else if (c == ',' || c == ']' || c == '}') {
          f = at(i_, "此处应为一个值");
        } else {
          f = literal();
        }
        if (f) return f;
        want_value = false;
        continue;
      }
      if (open.empty()) {
        // After the top-level value, only blanks and comments may follow.
        if (i_ < s_.size()) return at(i_, "值之后还有多余的内容");
        return {};
      }
      const bool in_object = open.back() == '{';
      if (i_ >= s_.size()) {
        return at(i_, in_object ? "内容不完整（缺少右花括号 }）" : "内容不完整（缺少右方括号 ]）");
      }
      const char c = s_[i_];
      if (c == (in_object ? '}' : ']')) {
        ++i_;
        open.pop_back();
        continue;
      }
      if (c != ',') return at(i_, in_object ? "缺少逗号或右花括号 }" : "缺少逗号或右方括号 ]");
      const std::size_t comma = i_++;
      if (in_object) {
        // A '}' right after the comma closes the object as a trailing comma.
        auto closed = key(true, comma);
        if (!closed) return closed.error();
        if (*closed) {
          open.pop_back();
          continue;
        }
      } else {
        if (auto f = blank()) return f;
        if (i_ < s_.size() && s_[i_] == ']') {
          if (auto f = extra_comma(comma)) return f;
          ++i_;
          open.pop_back();
          continue;
        }
      }
      want_value = true;
    }
  }

  std::string_view s_;
  Dialect d_;
  bool comments_, commas_;
  std::size_t i_ = 0;
  Checked out_;
};

}  // namespace

std::expected<Checked, Fault> check(std::string_view text, Dialect dialect) {
  return Checker(text, dialect).run();
}

// text_position turns the byte offset into the line-and-column text that every error begins with.
std::string describe_at(std::string_view text, std::size_t at, std::string_view kind) {
  return text_position(text, at) + ": " + std::string(kind);
}

std::string describe(std::string_view text, const Fault& fault) {
  return describe_at(text, fault.at, fault.kind);
}

// No checking happens here: an unclosed block comment runs to the end. JSON5's wider blanks are
// not skipped.
std::size_t skip_blank(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    if (is_blank(s[i])) {
      ++i;
    } else if (s.substr(i, 2) == "//") {
      const auto end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end + 1;
    } else if (s.substr(i, 2) == "/*") {
      const auto end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      break;
    }
  }
  return i;
}

// Returns the position past the value that starts at `i`. depth counts brackets, strings are
// passed by string_end, and at depth 0 a scalar runs to the next blank, comma, closer or slash. In
// [1, "]"] the quoted bracket is skipped, and the result is past the last ']'.
std::size_t skip_value(std::string_view s, std::size_t i) {
  int depth = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      i = string_end(s, i);
    } else if (c == '{' || c == '[') {
      ++depth;
      ++i;
    } else if (c == '}' || c == ']') {
      --depth;
      ++i;
    } else if (depth > 0) {
      // Comments may hold quotes and brackets.
      if (c == '/') {
        // In accepted text, a slash outside a string always opens a comment.
        i = skip_blank(s, i);
      } else {
        // The table lets runs of ordinary bytes be passed without testing each byte against seven
        // characters.
        for (++i; i < s.size() && !kStructural[static_cast<unsigned char>(s[i])];) ++i;
      }
      continue;
    } else {
      // A scalar: up to the next blank or structural character.
      while (i < s.size() && !is_blank(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']' &&
             s[i] != '/') {
        ++i;
      }
      return i;
    }
    if (depth == 0) return i;
  }
  return i;
}

// Comments become spaces with their line breaks kept, so the parser's line and column still match
// the file. A comma followed only by blanks and comments before a closer becomes a space too. Only
// double quotes start strings here, because single-quoted text goes to strict_from_json5.
std::string blank_extras(std::string_view s) {
  std::string out(s);
  std::size_t i = 0;
  std::optional<std::size_t> comma;  // the last comma, while only blanks follow it
  auto blank_range = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (out[k] != '\n' && out[k] != '\r') out[k] = ' ';
    }
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      comma.reset();
      i = string_end(s, i);
      continue;
    }
    // The comma is not reset here, so a comment between a trailing comma and the closer does not
    // hide the comma.
    if (s.substr(i, 2) == "//" || s.substr(i, 2) == "/*") {
      const std::size_t end = skip_blank(s, i);
      blank_range(i, end);
      i = end;
      continue;
    }
    if (c == ',') {
      comma = i;
    } else if (c == '}' || c == ']') {
      if (comma) out[*comma] = ' ';
      comma.reset();
    } else if (!is_blank(c)) {
      comma.reset();
    }
    ++i;
  }
  return out;
}

namespace {

// A JSON5 string (opening at `i`, in either quote) as a JSON string.
std::size_t convert_string(std::string_view s, std::size_t i, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto control = [&](unsigned char c) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  };
  const char quote_char = s[i++];
  out += '"';
  while (i < s.size()) {
    const char c = s[i];
    if (c == quote_char) {
      out += '"';
      return i + 1;
    }
    if (c == '"') {
      out += "\\\"";
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      control(static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      ++i;
      continue;
    }
    const char e = s[i + 1];
    if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
      out.append(s.substr(i, 2));
      i += 2;
    } else if (e == 'u') {
      // The checker ensured four hex digits follow.
      out.append(s.substr(i, 6));
      i += 6;
    } else if (e == '\'') {
      out += '\'';
      i += 2;
    } else if (e == 'v' || e == '0') {
      control(e == 'v' ? 0x0B : 0x00);
      i += 2;
    } else if (e == 'x') {
      const int v = hex_value(s[i + 2]) * 16 + hex_value(s[i + 3]);
      if (v < 0x20) {
        control(static_cast<unsigned char>(v));
      } else {
        out += "\\u00";
        out.append(s.substr(i + 2, 2));
      }
      i += 4;
    } else if (e == '\n' || e == '\r') {
      i += 2;
      if (e == '\r' && i < s.size() && s[i] == '\n') ++i;
    } else if (s.substr(i + 1, 3) == "\xE2\x80\xA8" || s.substr(i + 1, 3) == "\xE2\x80\xA9") {
      i += 4;
    } else {
      // Only the backslash is dropped; the next turn copies the escaped byte, so \a becomes a.
      ++i;  // any other character stands for itself
    }
  }
  return i;
}

// A JSON5 number at `i` in decimal JSON.
std::size_t convert_number(std::string_view s, std::size_t i, std::string& out) {
  // A '+' sign is dropped. A hex number becomes decimal through 64 bits, so 0x1F gives 31; the
  // checker records longer ones as unkept.
  if (s[i] == '+' || s[i] == '-') {
    if (s[i] == '-') out += '-';
    ++i;
  }
  if (s.substr(i, 2) == "0x" || s.substr(i, 2) == "0X") {
    i += 2;
    std::uint64_t v = 0;
    for (; i < s.size() && hex_value(s[i]) >= 0; ++i) v = v * 16 + hex_value(s[i]);
    out += std::to_string(v);
    return i;
  }
  const std::size_t whole = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  // A missing whole part becomes 0 and an empty fraction is dropped, so ".5" gives 0.5 and "5."
  // gives 5.
  out += i > whole ? s.substr(whole, i - whole) : "0";
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i > frac) out += '.' + std::string(s.substr(frac, i - frac));
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    const std::size_t exp = i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    out += s.substr(exp, i - exp);
  }
  return i;
}

}  // namespace

// Assumes text that check accepted in JSON5. Each comment becomes one space, and a line comment
// leaves its LF to be copied, so positions can shift, unlike with blank_extras. A comma is dropped
// when the next thing after blanks and comments is a closer.
std::string strict_from_json5(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (is_blank(c)) {
      out += c;
      ++i;
    } else if (s.substr(i, 2) == "//" || s.substr(i, 2) == "/*") {
      out += ' ';
      const bool line = s[i + 1] == '/';
      const std::size_t end = line ? s.find('\n', i) : s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : line ? end : end + 2;
    } else if (c == ',') {
      const std::size_t next = skip_blank(s, i + 1);
      if (next >= s.size() || (s[next] != '}' && s[next] != ']')) out += ',';
      ++i;
    } else if (c == '"' || c == '\'') {
      i = convert_string(s, i, out);
    } else if (c == '-' || c == '+' || c == '.' || is_digit(c)) {
      i = convert_number(s, i, out);
    } else if (c == '\\' || is_ident_char(c)) {
      std::size_t end = i;
      while (end < s.size() && (is_ident_char(s[end]) || s[end] == '\\')) {
        end += s[end] == '\\' ? 6 : 1;
      }
      end = std::min(end, s.size());
      const std::size_t next = skip_blank(s, end);
      // A word before a colon is a key; elsewhere true, false or null.
      if (next < s.size() && s[next] == ':') {
        out += '"';
        out.append(s.substr(i, end - i));
        out += '"';
      } else {
        out.append(s.substr(i, end - i));
      }
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace parvo::json
