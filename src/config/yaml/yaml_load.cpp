#include "config/yaml/yaml_load.hpp"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>

#include "config/yaml/tab_check.hpp"
#include "core/nesting.hpp"

namespace parvo {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A generous estimate of how deep the text nests, from its lines: block
// levels by the columns where lines and their "- ", "? " and ": " indicators
// begin, flow levels by brackets outside quotes and comments. It may count
// more levels than the parser builds, never fewer. The line where the limit
// is passed, or nothing.
class DepthScan {
 public:
  explicit DepthScan(std::string_view s) : s_(s) {}

  std::optional<std::size_t> too_deep_line() {
    std::size_t line_no = 0;
    for (std::size_t at = 0;;) {
      const std::size_t end = std::min(s_.find('\n', at), s_.size());
      ++line_no;
      if (!line(s_.substr(at, end - at))) return line_no;
      if (end == s_.size()) return std::nullopt;
      at = end + 1;
    }
  }

 private:
  bool deep() const { return indents_.size() + flow_ > static_cast<std::size_t>(kMaxNesting); }

  void push(std::size_t column) {
    if (indents_.empty() || column > indents_.back()) indents_.push_back(column);
  }

  // False when the limit is passed on this line.
  bool line(std::string_view l) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    std::size_t indent = 0;
    while (indent < l.size() && l[indent] == ' ') ++indent;
    const bool blank = indent == l.size() || l[indent] == '#';
    if (block_scalar_) {
      // A block scalar's text: every line indented like its first line.
      if (blank) return true;
      if (!block_indent_ && indent > block_min_) block_indent_ = indent;
      if (block_indent_ && indent >= *block_indent_) return true;
      block_scalar_ = false;
      block_indent_.reset();
    }
    std::size_t pos = 0;
    if (quote_ == 0 && flow_ == 0) {
      if (blank) return true;
      if ((l.starts_with("---") || l.starts_with("...")) && (l.size() == 3 || is_blank(l[3]))) {
        indents_.clear();
        pos = 3;
      } else {
        while (!indents_.empty() && indents_.back() >= indent) indents_.pop_back();
        pos = indent;
      }
      // "- - a", "? key", ": value", with anchors and tags between them.
      while (true) {
        while (pos < l.size() && is_blank(l[pos])) ++pos;
        if (pos >= l.size()) break;
        const char c = l[pos];
        if ((c == '-' || c == '?' || c == ':') && (pos + 1 == l.size() || is_blank(l[pos + 1]))) {
          push(pos);
          ++pos;
        } else if (c == '&' || c == '!') {
          while (pos < l.size() && !is_blank(l[pos])) ++pos;
        } else {
          break;
        }
      }
      push(pos);
      if (deep()) return false;
    }
    return rest(l, pos);
  }

  // Quotes, brackets and comments to the end of the line.
  bool rest(std::string_view l, std::size_t pos) {
    char last = 0;  // last character outside quotes and blanks
    for (; pos < l.size(); ++pos) {
      const char c = l[pos];
      if (quote_ == '"') {
        if (c == '\\') {
          ++pos;
        } else if (c == '"') {
          quote_ = 0;
        }
        continue;
      }
      if (quote_ == '\'') {
        if (c == '\'') {
          if (pos + 1 < l.size() && l[pos + 1] == '\'') {
            ++pos;
          } else {
            quote_ = 0;
          }
        }
        continue;
      }
      if (c == '#' && (pos == 0 || is_blank(l[pos - 1]))) break;
      if (c == '"' || c == '\'') {
        // A quote opens a scalar only where a scalar may begin.
        if (last == 0 || last == ':' || last == ',' || last == '[' || last == '{' || last == '-' ||
            last == '?' || is_blank(l[pos - 1])) {
          quote_ = c;
        }
      } else if (c == '[' || c == '{') {
        ++flow_;
        if (deep()) return false;
      } else if ((c == ']' || c == '}') && flow_ > 0) {
        --flow_;
      }
      if (!is_blank(c)) last = c;
    }
    if (quote_ == 0 && flow_ == 0) {
      // "key: |" or "- >-": the lines indented below it are text.
      const std::string_view word = last_word(l);
      if (!word.empty() && (word[0] == '|' || word[0] == '>') &&
          word.find_first_not_of("+-0123456789", 1) == std::string_view::npos) {
        block_scalar_ = true;
        block_min_ = indents_.empty() ? 0 : indents_.back();
      }
    }
    return true;
  }

  // The last blank-separated word of the line, before a comment.
  static std::string_view last_word(std::string_view l) {
    std::size_t end = l.size();
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (l[i] == '#' && (i == 0 || is_blank(l[i - 1]))) {
        end = i;
        break;
      }
    }
    while (end > 0 && is_blank(l[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && !is_blank(l[begin - 1])) --begin;
    return l.substr(begin, end - begin);
  }

  std::string_view s_;
  std::vector<std::size_t> indents_;
  std::size_t flow_ = 0;
  char quote_ = 0;
  bool block_scalar_ = false;
  std::size_t block_min_ = 0;
  std::optional<std::size_t> block_indent_;
};

// Walks the documents without building them. yaml-cpp's LoadAll can loop for
// good (a stray "," at the top level gives empty documents without reading
// on); past one document per "---" or "..." line, plus one, it is stuck.
class Skip : public YAML::EventHandler {
 public:
  YAML::Mark document;  // where the last document began

  void OnDocumentStart(const YAML::Mark& mark) override { document = mark; }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

Result<void> check_documents_end(std::string_view text) {
  std::size_t markers = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("---") || rest.starts_with("...")) ++markers;
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  std::istringstream in{std::string(text)};
  YAML::Parser parser(in);
  Skip skip;
  for (std::size_t documents = 1; parser.HandleNextDocument(skip); ++documents) {
    if (documents > markers + 1) {
      return fail(yaml::at(static_cast<std::size_t>(skip.document.line) + 1,
                           static_cast<std::size_t>(skip.document.column) + 1) +
                  "文档无法逐个读完");
    }
  }
  return {};
}

Result<void> check_depth(std::string_view text) {
  if (auto line = DepthScan(text).too_deep_line()) {
    return fail(yaml::at(*line, 1) + "嵌套超过 " + std::to_string(kMaxNesting) + " 层");
  }
  return {};
}

// yaml-cpp's own words for what it refused, in the user's language; the
// text it quotes from the file (a bad escape, a version) is left out.
std::string parser_words(const std::string& msg) {
  namespace m = YAML::ErrorMsg;
  static const std::pair<const char*, const char*> words[] = {
      {m::YAML_DIRECTIVE_ARGS, "%YAML 指令只能有一个参数"},
      {m::YAML_VERSION, "不支持的 YAML 版本"},
      {m::YAML_MAJOR_VERSION, "不支持的 YAML 版本"},
      {m::REPEATED_YAML_DIRECTIVE, "%YAML 指令重复"},
      {m::TAG_DIRECTIVE_ARGS, "%TAG 指令必须有两个参数"},
      {m::REPEATED_TAG_DIRECTIVE, "%TAG 指令重复"},
      {m::CHAR_IN_TAG_HANDLE, "标签名中有非法字符"},
      {m::TAG_WITH_NO_SUFFIX, "标签缺少后缀"},
      {m::END_OF_VERBATIM_TAG, "标签没有结束"},
      {m::END_OF_MAP, "映射没有结束"},
      {m::END_OF_MAP_FLOW, "花括号映射没有结束"},
      {m::END_OF_SEQ, "列表没有结束"},
      {m::END_OF_SEQ_FLOW, "方括号列表没有结束"},
      {m::MULTIPLE_TAGS, "一个值带有多个标签"},
      {m::MULTIPLE_ANCHORS, "一个值带有多个锚点"},
      {m::MULTIPLE_ALIASES, "一个值带有多个别名"},
      {m::ALIAS_CONTENT, "别名不能带有内容或标签"},
      {m::INVALID_HEX, "转义中的十六进制数无效"},
      {m::INVALID_UNICODE, "转义中的 Unicode 字符无效"},
      {m::INVALID_ESCAPE, "未知的转义字符"},
      {m::UNKNOWN_TOKEN, "无法识别的内容"},
      {m::DOC_IN_SCALAR, "字符串中出现了文档标记"},
      {m::EOF_IN_SCALAR, "字符串没有结束"},
      {m::CHAR_IN_SCALAR, "字符串中有非法字符"},
      {m::TAB_IN_INDENTATION, "缩进中不能使用制表符"},
      {m::FLOW_END, "多余的右括号"},
      {m::BLOCK_ENTRY, "此处不能开始列表项"},
      {m::MAP_KEY, "此处不能出现键"},
      {m::MAP_VALUE, "此处不能出现键值分隔符（冒号）"},
      {m::ALIAS_NOT_FOUND, "* 后缺少别名"},
      {m::ANCHOR_NOT_FOUND, "& 后缺少锚点名"},
      {m::CHAR_IN_ALIAS, "别名中有非法字符"},
      {m::CHAR_IN_ANCHOR, "锚点名中有非法字符"},
      {m::ZERO_INDENT_IN_BLOCK, "多行文本的缩进不能为 0"},
      {m::CHAR_IN_BLOCK, "多行文本标记后有非法字符"},
      {m::AMBIGUOUS_ANCHOR, "同一别名指向多个值"},
      {m::UNKNOWN_ANCHOR, "引用的锚点没有定义"},
      {m::SINGLE_QUOTED_CHAR, "单引号字符串中有非法字符"},
      {m::INVALID_ANCHOR, "锚点无效"},
      {m::INVALID_ALIAS, "别名无效"},
      {m::INVALID_TAG, "标签无效"},
  };
  for (const auto& [english, chinese] : words) {
    if (msg.starts_with(english)) return chinese;
  }
  return "YAML 语法错误";
}

std::string parser_failure(const YAML::Exception& e) {
  if (e.mark.is_null()) return parser_words(e.msg);
  return yaml::at(static_cast<std::size_t>(e.mark.line) + 1,
                  static_cast<std::size_t>(e.mark.column) + 1) +
         parser_words(e.msg);
}

// The characters a YAML 1.1 reader (the tools' own) refuses anywhere in a
// file, comments included: C0 controls but tab and line ends, DEL, C1
// controls but NEL, and the two non-characters U+FFFE and U+FFFF.
Result<void> check_characters(std::string_view text) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t width = 1;
    bool refused = false;
    if (c < 0x80) {
      refused = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
    } else if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      refused = next >= 0x80 && next <= 0x9F && next != 0x85;
      width = 2;
    } else if (c == 0xEF && i + 2 < text.size()) {
      refused = text[i + 1] == '\xBF' && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF');
      width = 3;
    } else {
      width = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    }
    if (refused) return fail(yaml::at(line, column) + "含有 YAML 不允许的控制字符");
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else if (c != '\r') {
      ++column;
    }
    i += std::min(width, text.size() - i);
  }
  return {};
}

// A text that reads as no document at all may still hold a line of blanks
// with a tab, which a YAML 1.1 reader refuses.
Result<void> check_blank_text(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t at = 0; at <= text.size(); ++line) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view l = text.substr(at, end - at);
    const std::size_t content = l.find_first_not_of(" \t\r");
    if (content == std::string_view::npos || l[content] == '#') {
      const std::size_t tab = l.find('\t');
      if (tab < content) return fail(yaml::at(line, tab + 1) + "此处不能使用制表符");
    }
    at = end + 1;
  }
  return {};
}

// Checks made on every text before yaml-cpp sees it; lone carriage returns
// are line ends for YAML (and for the tools' readers), yaml-cpp takes them
// for text.
Result<std::string> prepared(std::string_view text) {
  if (auto ok = check_characters(text); !ok) return fail(ok.error());
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) out[i] = '\n';
  }
  // NEL, LS and PS end lines too; yaml-cpp reads them as text. Each becomes
  // a line end of its own width, so yaml-cpp's places still fit the file.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out.compare(i, 2, "\xC2\x85") == 0) {
      out.replace(i, 2, "\r\n");
    } else if (out.compare(i, 3, "\xE2\x80\xA8") == 0 || out.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out.replace(i, 3, " \r\n");
    }
  }
  if (auto ok = check_depth(out); !ok) return fail(ok.error());
  return out;
}

bool is_empty_document(const YAML::Node& node) {
  return node.IsNull();
}

}  // namespace

namespace yaml {

std::string at(std::size_t line, std::size_t column) {
  return "第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列: ";
}

}  // namespace yaml

Result<YAML::Node> load_yaml(std::string_view text) {
  auto ready = prepared(text);
  if (!ready) return fail(ready.error());
  try {
    YAML::Node node = YAML::Load(*ready);
    if (auto ok = yaml::check_tabs(*ready); !ok) return fail(ok.error());
    if (is_empty_document(node)) {
      if (auto ok = check_blank_text(*ready); !ok) return fail(ok.error());
    }
    return node;
  } catch (const YAML::Exception& e) {
    return fail(parser_failure(e));
  }
}

Result<std::vector<YAML::Node>> load_yaml_all(std::string_view text) {
  auto ready = prepared(text);
  if (!ready) return fail(ready.error());
  try {
    if (auto ok = check_documents_end(*ready); !ok) return fail(ok.error());
    auto docs = YAML::LoadAll(*ready);
    if (auto ok = yaml::check_tabs(*ready); !ok) return fail(ok.error());
    if (std::ranges::all_of(docs, is_empty_document)) {
      if (auto ok = check_blank_text(*ready); !ok) return fail(ok.error());
    }
    return docs;
  } catch (const YAML::Exception& e) {
    return fail(parser_failure(e));
  }
}

}  // namespace parvo
