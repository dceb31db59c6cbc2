#include "config/yaml/line_edit.hpp"

#include <algorithm>

#include "config/yaml/scalar.hpp"

namespace parvo::yaml {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kNone = std::string_view::npos;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_break(char c) {
  return c == '\n' || c == '\r';
}

// A line end (LF, CR, NEL, LS or PS) begins at `at`.
bool breaks_at(std::string_view s, std::size_t at) {
  return line_break_width(s, at) != 0;
}

// A line end ends right before `at`.
bool breaks_before(std::string_view s, std::size_t at) {
  if (at == 0) return false;
  if (is_break(s[at - 1])) return true;
  return (at >= 2 && line_break_width(s, at - 2) == 2) ||
         (at >= 3 && line_break_width(s, at - 3) == 3);
}

bool is_flow_indicator(char c) {
  return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

// The text and where its lines begin; a lone CR, NEL, LS and PS end a line
// as LF does.
class Text {
 public:
  explicit Text(std::string_view s) : s_(s) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t width = line_break_width(s, i);
      i += width == 0 ? 1 : width;
      if (width != 0) starts_.push_back(i);
    }
  }

  std::string_view s() const { return s_; }
  std::size_t lines() const { return starts_.size(); }
  std::size_t begin(std::size_t line) const { return starts_[line]; }
  // Where the line's content ends: at its line end, or the text's end.
  std::size_t end(std::size_t line) const {
    if (line + 1 == starts_.size()) return s_.size();
    const std::size_t next = starts_[line + 1];
    for (const std::size_t width : {3, 2, 1}) {
      if (next - starts_[line] >= width && line_break_width(s_, next - width) == width) {
        return next - width;
      }
    }
    return next;
  }
  std::size_t line_of(std::size_t at) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) -
                                    starts_.begin()) -
           1;
  }
  std::size_t indent(std::size_t line) const {
    std::size_t at = begin(line);
    while (at < end(line) && s_[at] == ' ') ++at;
    return at - begin(line);
  }
  // Where the line's first character that is not a blank stands.
  std::size_t content(std::size_t line) const {
    std::size_t at = begin(line);
    if (line == 0 && s_.starts_with(kByteOrderMark)) at += kByteOrderMark.size();
    while (at < end(line) && is_blank(s_[at])) ++at;
    return at;
  }
  // Blank, or a comment alone.
  bool holds_nothing(std::size_t line) const {
    const std::size_t at = content(line);
    return at == end(line) || s_[at] == '#';
  }
  std::size_t offset(const YAML::Mark& mark) const {
    const auto line = static_cast<std::size_t>(mark.line);
    std::size_t at = begin(line) + static_cast<std::size_t>(mark.column);
    // yaml-cpp counts columns after a byte-order mark.
    if (line == 0 && s_.starts_with(kByteOrderMark)) at += kByteOrderMark.size();
    return at;
  }

 private:
  std::string_view s_;
  std::vector<std::size_t> starts_;
};

struct Edit {
  std::size_t at, erase;
  std::string insert;
};

// Where the key `key`, written at `at`, ends: past its ':'.
std::optional<std::size_t> past_key(std::string_view s, std::size_t at, const std::string& key,
                                    bool flow) {
  const std::string_view body = s.substr(at);
  std::size_t k = 0;
  bool quoted = false;
  if (body.starts_with('"') || body.starts_with('\'')) {
    // Only a quoted key without escapes is recognised; others fall back.
    const char quote = body.front();
    if (!body.substr(1).starts_with(key) || body.size() < key.size() + 2 ||
        body[key.size() + 1] != quote) {
      return std::nullopt;
    }
    k = key.size() + 2;
    quoted = true;
  } else {
    if (!body.starts_with(key)) return std::nullopt;
    k = key.size();
  }
  while (k < body.size() && is_blank(body[k])) ++k;
  if (k == body.size() || body[k] != ':') return std::nullopt;
  ++k;
  const bool ends = k == body.size() || is_blank(body[k]) || breaks_at(body, k) ||
                    (flow && (quoted || is_flow_indicator(body[k])));
  if (!ends) return std::nullopt;
  return at + k;
}

// The end of a quoted scalar that opens at `at`, over as many lines as it takes.
std::optional<std::size_t> quoted_end(std::string_view s, std::size_t at) {
  const char quote = s[at];
  for (std::size_t k = at + 1; k < s.size(); ++k) {
    if (quote == '"' && s[k] == '\\') {
      ++k;
    } else if (s[k] == quote) {
      if (quote == '\'' && k + 1 < s.size() && s[k + 1] == '\'') {
        ++k;
      } else {
        return k + 1;
      }
    }
  }
  return std::nullopt;
}

// The end of a flow collection that opens at `at`; `content_end`, when
// given, gets where its last content before the closing bracket ends
// (comments and blanks not counted).
std::optional<std::size_t> flow_end(std::string_view s, std::size_t at,
                                    std::size_t* content_end = nullptr) {
  std::size_t depth = 0;
  std::size_t last = at + 1;
  for (std::size_t k = at; k < s.size(); ++k) {
    const char c = s[k];
    if (c == '"' || c == '\'') {
      const auto end = quoted_end(s, k);
      if (!end) return std::nullopt;
      k = *end - 1;
    } else if (c == '#' && (k == 0 || is_blank(s[k - 1]) || breaks_before(s, k))) {
      while (k + 1 < s.size() && !breaks_at(s, k + 1)) ++k;
      continue;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) {
        if (content_end != nullptr) *content_end = last;
        return k + 1;
      }
    } else if (is_blank(c)) {
      continue;
    } else if (const std::size_t width = line_break_width(s, k); width != 0) {
      k += width - 1;
      continue;
    }
    last = k + 1;
  }
  return std::nullopt;
}

// The end of a token (an anchor, alias or tag) that begins at `at`.
std::size_t token_end(std::string_view s, std::size_t at, bool flow) {
  while (at < s.size() && !is_blank(s[at]) && !breaks_at(s, at) &&
         !(flow && is_flow_indicator(s[at]))) {
    ++at;
  }
  return at;
}

// The end of a plain scalar on the line where it begins: before a comment
// and the blanks before it, or (in a flow collection) an indicator.
std::size_t plain_end_on_line(std::string_view s, std::size_t at, std::size_t line_end, bool flow) {
  std::size_t end = line_end;
  for (std::size_t k = at; k < line_end; ++k) {
    if (s[k] == '#' && k > at && is_blank(s[k - 1])) {
      end = k;
      break;
    }
    if (flow &&
        (is_flow_indicator(s[k]) || (s[k] == ':' && (k + 1 == line_end || is_blank(s[k + 1]) ||
                                                     is_flow_indicator(s[k + 1]))))) {
      end = k;
      break;
    }
  }
  while (end > at && is_blank(s[end - 1])) --end;
  return end;
}

// A plain scalar of a block mapping whose keys stand at `indent`: it goes on
// over the lines indented deeper, up to a comment.
std::size_t plain_end_block(const Text& t, std::size_t at, std::size_t indent) {
  std::size_t line = t.line_of(at);
  std::size_t end = plain_end_on_line(t.s(), at, t.end(line), false);
  if (end < t.end(line)) return end;  // a comment ends it
  for (std::size_t next = line + 1; next < t.lines(); ++next) {
    const std::size_t from = t.content(next);
    if (from == t.end(next)) continue;  // a blank line folds
    if (t.s()[from] == '#' || t.indent(next) <= indent) break;
    end = plain_end_on_line(t.s(), from, t.end(next), false);
    if (end < t.end(next)) break;
  }
  return end;
}

// The first line from `line` on that holds something.
std::optional<std::size_t> next_content_line(const Text& t, std::size_t line) {
  for (; line < t.lines(); ++line) {
    if (!t.holds_nothing(line)) return line;
  }
  return std::nullopt;
}

// Where the value after a key's ':' at `after_colon` begins, when it goes
// on after a line end; nothing when the value is empty there.
std::optional<std::size_t> value_on_later_line(const Text& t, std::size_t after_colon,
                                               std::size_t indent, bool block_sequence_too) {
  const auto line = next_content_line(t, t.line_of(after_colon) + 1);
  if (!line) return std::nullopt;
  const std::size_t from = t.content(*line);
  const std::string_view s = t.s();
  const bool entry =
      s[from] == '-' && (from + 1 == s.size() || is_blank(s[from + 1]) || breaks_at(s, from + 1));
  if (t.indent(*line) > indent || (block_sequence_too && entry && t.indent(*line) == indent)) {
    return from;
  }
  return std::nullopt;
}

// How one owned value is replaced.
struct Replacement {
  std::vector<Edit> edits;
  std::size_t end = 0;   // where the old value ended
  std::string anchor;    // the anchor it carried, if any
  std::string anchored;  // its properties and node as written, for a moved anchor
};

// The value after `after_colon` of a key of the top-level mapping, whose
// keys stand at `indent` (block) or that is a flow mapping, replaced by
// `scalar`. Nothing when its form is not one this editor knows.
std::optional<Replacement> replace_value(const Text& t, std::size_t after_colon, std::size_t indent,
                                         bool flow, const YAML::Node& now,
                                         const std::string& scalar) {
  const std::string_view s = t.s();
  Replacement r;
  std::size_t at = after_colon;
  while (at < s.size() && is_blank(s[at])) ++at;
  const auto skip_to_value = [&](std::size_t from) -> std::optional<std::size_t> {
    std::size_t k = from;
    if (flow) {
      // Blanks, line ends and comments may stand before a value there.
      while (k < s.size()) {
        if (is_blank(s[k])) {
          ++k;
        } else if (const std::size_t width = line_break_width(s, k); width != 0) {
          k += width;
        } else if (s[k] == '#') {
          while (k < s.size() && !breaks_at(s, k)) ++k;
        } else {
          break;
        }
      }
      if (k == s.size() || s[k] == ',' || s[k] == '}') return std::nullopt;
      return k;
    }
    while (k < s.size() && is_blank(s[k])) ++k;
    if (k < s.size() && !breaks_at(s, k) && s[k] != '#') return k;
    return value_on_later_line(t, k, indent, true);
  };
  const auto first = skip_to_value(at);
  if (!first) {
    // No value: the new one goes right after the ':', a comment stays.
    r.edits.push_back({after_colon, 0, " " + scalar});
    r.end = after_colon;
    return r;
  }
  // Properties (anchor, tag) first, perhaps over lines with a comment
  // between them. The value takes the place of those on the first line;
  // those on later lines go from `later_from`, so a comment between stays.
  std::size_t node = *first;
  std::size_t props_end = kNone;
  std::size_t first_line_end = kNone;
  std::size_t later_from = kNone;
  const std::size_t props_line = t.line_of(*first);
  const auto replace_properties = [&](std::size_t to) {
    if (later_from == kNone) {
      r.edits.push_back({*first, to - *first, scalar});
    } else {
      r.edits.push_back({*first, first_line_end - *first, scalar});
      // Lines left holding only blanks go whole.
      std::size_t from = later_from;
      const std::size_t from_line = t.line_of(from);
      const std::size_t to_line = t.line_of(to);
      std::size_t after = to;
      while (after < t.end(to_line) && is_blank(s[after])) ++after;
      if (t.content(from_line) == from && after == t.end(to_line)) {
        // The text's last line goes with the line end before it, so the
        // text still ends as it did.
        const bool last = to_line + 1 == t.lines();
        from = last ? t.end(from_line - 1) : t.begin(from_line);
        to = last ? s.size() : t.begin(to_line + 1);
      }
      r.edits.push_back({from, to - from, ""});
    }
  };
  while (node < s.size() && (s[node] == '&' || s[node] == '!')) {
    const std::size_t end = token_end(s, node, flow);
    if (s[node] == '&') r.anchor = std::string(s.substr(node + 1, end - node - 1));
    props_end = end;
    if (t.line_of(node) == props_line) {
      first_line_end = end;
    } else if (later_from == kNone) {
      later_from = node;
    }
    const auto next = skip_to_value(end);
    if (!next) {
      // Properties of an empty node.
      replace_properties(end);
      r.end = end;
      r.anchored = std::string(s.substr(*first, end - *first));
      return r;
    }
    node = *next;
  }
  const char c = s[node];
  const bool later_line = t.line_of(node) != t.line_of(after_colon);
  std::optional<std::size_t> end;
  if (c == '*') {
    end = token_end(s, node, flow);
  } else if (c == '"' || c == '\'') {
    end = quoted_end(s, node);
  } else if (c == '[' || c == '{') {
    end = flow_end(s, node);
  } else if (flow) {
    end = plain_end_on_line(s, node, t.end(t.line_of(node)), true);
  } else if (c == '|' || c == '>') {
    // A block scalar: its header (a comment after it stays) and the lines
    // indented below it.
    std::size_t header_end = node + 1;
    std::optional<std::size_t> explicit_indent;
    while (header_end < s.size() && (s[header_end] == '+' || s[header_end] == '-' ||
                                     (s[header_end] >= '1' && s[header_end] <= '9'))) {
      if (s[header_end] >= '1' && s[header_end] <= '9') {
        explicit_indent = indent + static_cast<std::size_t>(s[header_end] - '0');
      }
      ++header_end;
    }
    const std::size_t header_line = t.line_of(node);
    std::size_t k = header_end;
    while (k < t.end(header_line) && is_blank(s[k])) ++k;
    if (k < t.end(header_line) && s[k] != '#') return std::nullopt;
    std::optional<std::size_t> content_indent = explicit_indent;
    std::optional<std::size_t> last;
    for (std::size_t line = header_line + 1; line < t.lines(); ++line) {
      if (t.content(line) == t.end(line)) continue;  // an empty line of the text
      if (!content_indent) {
        if (t.indent(line) <= indent) break;
        content_indent = t.indent(line);
      }
      if (t.indent(line) < *content_indent) break;
      last = line;
    }
    const std::size_t from = props_end == kNone ? node : *first;
    if (t.line_of(from) != header_line) return std::nullopt;
    r.edits.push_back({from, header_end - from, scalar});
    if (last) {
      r.edits.push_back({t.end(header_line), t.end(*last) - t.end(header_line), ""});
    }
    r.end = last ? t.end(*last) : header_end;
    return r;
  } else if ((c == '-' &&
              (node + 1 == s.size() || is_blank(s[node + 1]) || breaks_at(s, node + 1))) ||
             (later_line && now.IsMap())) {
    // A block collection below the key: its lines go, comments among them
    // too; the comments after it stay.
    if (!later_line) return std::nullopt;
    const std::size_t first_line = t.line_of(node);
    const bool sequence = c == '-';
    std::size_t last = first_line;
    for (std::size_t line = first_line + 1; line < t.lines(); ++line) {
      if (t.holds_nothing(line)) continue;
      const std::size_t from = t.content(line);
      const bool entry = s[from] == '-' && (from + 1 == t.end(line) || is_blank(s[from + 1]));
      if (t.indent(line) > indent || (sequence && entry && t.indent(line) == indent)) {
        last = line;
      } else {
        break;
      }
    }
    const std::size_t gone_to = last + 1 < t.lines() ? t.begin(last + 1) : s.size();
    std::size_t gone_from = t.begin(first_line);
    if (props_end != kNone) {
      if (t.line_of(*first) != t.line_of(after_colon)) return std::nullopt;
      // Properties on lines of their own before the collection go with it.
      if (later_from != kNone) gone_from = t.begin(t.line_of(later_from));
      r.edits.push_back({*first, first_line_end - *first, scalar});
    } else {
      r.edits.push_back({after_colon, 0, " " + scalar});
    }
    r.edits.push_back({gone_from, gone_to - gone_from, ""});
    r.end = gone_to;
    return r;
  } else {
    end = plain_end_block(t, node, indent);
  }
  if (!end) return std::nullopt;
  const std::size_t from = *first;
  r.anchored = std::string(s.substr(from, *end - from));
  if (t.line_of(node) != t.line_of(from)) {
    // Properties on a line before the node: a comment between them stays.
    if (later_from == kNone) later_from = node;
    replace_properties(*end);
  } else {
    r.edits.push_back({from, *end - from, scalar});
  }
  r.end = *end;
  // After a value on the key's line, only a comment may follow.
  if (!flow && !later_line) {
    const std::size_t line = t.line_of(*end);
    std::size_t k = *end;
    while (k < t.end(line) && is_blank(s[k])) ++k;
    if (k < t.end(line) && (s[k] != '#' || k == *end)) return std::nullopt;
  }
  return r;
}

// The first alias of `anchor` after `from`, as a token of its own, outside
// comments and quoted text.
std::optional<std::size_t> first_alias(std::string_view s, std::size_t from,
                                       const std::string& anchor) {
  const std::string alias = "*" + anchor;
  for (std::size_t at = from; at < s.size(); ++at) {
    const char c = s[at];
    const bool starts = at == 0 || is_blank(s[at - 1]) || breaks_before(s, at) ||
                        is_flow_indicator(s[at - 1]) || s[at - 1] == ':' || s[at - 1] == '-';
    if (!starts) continue;
    if (c == '#') {
      while (at + 1 < s.size() && !breaks_at(s, at + 1)) ++at;
    } else if (c == '"' || c == '\'') {
      const auto end = quoted_end(s, at);
      if (!end) return std::nullopt;
      at = *end - 1;
    } else if (s.substr(at).starts_with(alias)) {
      const std::size_t end = at + alias.size();
      if (end == s.size() || is_blank(s[end]) || breaks_at(s, end) || is_flow_indicator(s[end])) {
        return at;
      }
    }
  }
  return std::nullopt;
}

bool reads_as(const YAML::Node& node, const std::string& value) {
  if (!node.IsScalar() || node.Scalar() != value) return false;
  return node.Tag() == "!" || (node.Tag() == "?" && !plain_would_change_type(value));
}

// Where keys added to a block mapping go: before a line that ends the
// document ("..."), else at the end.
std::size_t append_at(const Text& t, std::size_t from_line) {
  for (std::size_t line = from_line; line < t.lines(); ++line) {
    const std::string_view body = t.s().substr(t.begin(line), t.end(line) - t.begin(line));
    if (body.starts_with("...") && (body.size() == 3 || is_blank(body[3]))) return t.begin(line);
  }
  return t.s().size();
}

}  // namespace

std::size_t line_break_width(std::string_view s, std::size_t at) {
  const std::string_view rest = s.substr(std::min(at, s.size()));
  if (rest.starts_with("\r\n") || rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return !rest.empty() && is_break(rest.front()) ? 1 : 0;
}

std::string_view line_end_of(std::string_view text) {
  const std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos || text[at] == '\n') return "\n";
  return text.substr(at).starts_with("\r\n") ? "\r\n" : "\r";
}

std::optional<std::string> set_top_level_strings(std::string_view text, const YAML::Node& root,
                                                 const StringValues& values, Reach reach) {
  if (!root.IsMap()) return std::nullopt;
  const Text t(text);
  const bool flow = root.Style() == YAML::EmitterStyle::Flow && !root.Mark().is_null();
  std::size_t indent = 0;
  std::size_t first_line = 0;
  if (root.size() > 0) {
    if (!flow && root.Style() != YAML::EmitterStyle::Block) return std::nullopt;
    const YAML::Mark mark = root.begin()->first.Mark();
    if (mark.is_null() || static_cast<std::size_t>(mark.line) >= t.lines()) return std::nullopt;
    indent = t.indent(static_cast<std::size_t>(mark.line));
    first_line = static_cast<std::size_t>(mark.line);
  }
  std::vector<Edit> edits;
  std::vector<std::pair<std::string, std::string>> appended;
  for (const auto& [key, value] : values) {
    const std::string scalar = flow ? flow_string_scalar(value) : string_scalar(value);
    bool found = false;
    for (const auto& entry : root) {
      if (!entry.first.IsScalar() || entry.first.Scalar() != key) continue;
      found = true;
      if (reads_as(entry.second, value)) break;
      const YAML::Mark mark = entry.first.Mark();
      if (mark.is_null() || static_cast<std::size_t>(mark.line) >= t.lines()) return std::nullopt;
      const std::size_t key_at = t.offset(mark);
      if (reach == Reach::entry) {
        // The whole entry, key and value, written anew on its lines.
        if (flow) return std::nullopt;
        const auto line = static_cast<std::size_t>(mark.line);
        if (t.indent(line) != indent) return std::nullopt;
        std::size_t last = t.lines() - 1;
        bool after = false;
        for (const auto& other : root) {
          if (after) {
            const YAML::Mark next = other.first.Mark();
            if (next.is_null()) return std::nullopt;
            last = static_cast<std::size_t>(next.line) - 1;
            break;
          }
          after = other.first.Mark().pos == mark.pos;
        }
        const std::size_t end_mark = append_at(t, line);
        if (end_mark < t.s().size()) last = std::min(last, t.line_of(end_mark) - 1);
        while (last > line && (t.content(last) == t.end(last) ||
                               (t.s()[t.content(last)] == '#' && t.indent(last) <= indent))) {
          --last;
        }
        if (last < line) return std::nullopt;
        edits.push_back(
            {t.begin(line), t.end(last) - t.begin(line), string_scalar(key) + ": " + scalar});
        break;
      }
      if (!flow && (mark.column != static_cast<int>(indent) ||
                    t.content(static_cast<std::size_t>(mark.line)) != key_at)) {
        return std::nullopt;
      }
      const auto after_colon = past_key(text, key_at, key, flow);
      if (!after_colon) return std::nullopt;
      auto r = replace_value(t, *after_colon, indent, flow, entry.second, scalar);
      if (!r) return std::nullopt;
      edits.insert(edits.end(), r->edits.begin(), r->edits.end());
      // The anchor goes with its text to the first alias that named it, so
      // the other keys keep their values.
      if (!r->anchor.empty()) {
        if (auto alias = first_alias(text, r->end, r->anchor)) {
          if (r->anchored.find_first_of("\r\n") != std::string::npos) return std::nullopt;
          edits.push_back({*alias, r->anchor.size() + 1, r->anchored});
        }
      }
      break;
    }
    if (!found) appended.emplace_back(key, scalar);
  }
  std::string line_end(line_end_of(text));
  if (!appended.empty()) {
    if (flow) {
      const std::size_t open = t.offset(root.Mark());
      if (open >= text.size() || text[open] != '{') return std::nullopt;
      std::size_t p = open + 1;
      if (!flow_end(text, open, &p)) return std::nullopt;
      std::string insert;
      for (const auto& [key, scalar] : appended) {
        if (!insert.empty()) insert += ", ";
        insert += flow_string_scalar(key) + ": " + scalar;
      }
      const char before = text[p - 1];
      insert = (before == '{' ? "" : before == ',' ? " " : ", ") + insert;
      edits.push_back({p, 0, insert});
    } else {
      const std::size_t at = append_at(t, first_line);
      std::string insert;
      if (at == text.size() && !text.empty() && !breaks_before(text, at)) insert += line_end;
      for (const auto& [key, scalar] : appended) {
        insert += std::string(indent, ' ') + string_scalar(key) + ": " + scalar + line_end;
      }
      edits.push_back({at, 0, insert});
    }
  }
  std::ranges::sort(edits, [](const Edit& a, const Edit& b) {
    return a.at != b.at ? a.at < b.at : a.erase < b.erase;
  });
  for (std::size_t i = 1; i < edits.size(); ++i) {
    if (edits[i].at < edits[i - 1].at + edits[i - 1].erase) return std::nullopt;
  }
  std::string out(text);
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    out.replace(it->at, it->erase, it->insert);
  }
  return out;
}

}  // namespace parvo::yaml
