#include "config/yaml/yaml_load.hpp"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include <yaml-cpp/eventhandler.h>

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
  void OnDocumentStart(const YAML::Mark&) override {}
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
    if (documents > markers + 1) return fail("文档无法逐个读完");
  }
  return {};
}

Result<void> check_depth(std::string_view text) {
  if (auto line = DepthScan(text).too_deep_line()) {
    return fail("第 " + std::to_string(*line) + " 行: 嵌套超过 " + std::to_string(kMaxNesting) +
                " 层");
  }
  return {};
}

}  // namespace

Result<YAML::Node> load_yaml(std::string_view text) {
  if (auto ok = check_depth(text); !ok) return fail(ok.error());
  try {
    return YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    return fail(e.what());
  }
}

Result<std::vector<YAML::Node>> load_yaml_all(std::string_view text) {
  if (auto ok = check_depth(text); !ok) return fail(ok.error());
  try {
    if (auto ok = check_documents_end(text); !ok) return fail(ok.error());
    return YAML::LoadAll(std::string(text));
  } catch (const YAML::Exception& e) {
    return fail(e.what());
  }
}

}  // namespace parvo
