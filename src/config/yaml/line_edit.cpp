#include "config/yaml/line_edit.hpp"

#include "config/yaml/scalar.hpp"

namespace parvo::yaml {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Line {
  std::string body;  // without its line end
  std::string end;   // "\n", "\r\n", "\r" or nothing (the last line)
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) {
      lines.push_back({std::string(text), ""});
      break;
    }
    const std::size_t width = text.substr(at).starts_with("\r\n") ? 2 : 1;
    lines.push_back({std::string(text.substr(0, at)), std::string(text.substr(at, width))});
    text.remove_prefix(at + width);
  }
  return lines;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::size_t skip_blanks(std::string_view s, std::size_t at) {
  while (at < s.size() && is_blank(s[at])) ++at;
  return at;
}

// A line that holds no content: blank, or a comment alone.
bool holds_nothing(std::string_view body) {
  const std::size_t at = skip_blanks(body, 0);
  return at == body.size() || body[at] == '#';
}

// Where the key `key`, written at the start of `body`, ends: past its ':'.
std::optional<std::size_t> past_key(std::string_view body, const std::string& key) {
  std::size_t at = 0;
  if (body.starts_with('"') || body.starts_with('\'')) {
    // Only a quoted key without escapes is recognised; others fall back.
    const char quote = body.front();
    if (!body.substr(1).starts_with(key) || body.size() < key.size() + 2 ||
        body[key.size() + 1] != quote) {
      return std::nullopt;
    }
    at = key.size() + 2;
  } else {
    if (!body.starts_with(key)) return std::nullopt;
    at = key.size();
  }
  at = skip_blanks(body, at);
  if (at == body.size() || body[at] != ':') return std::nullopt;
  ++at;
  if (at < body.size() && !is_blank(body[at])) return std::nullopt;
  return at;
}

// Where the scalar that begins at `from` ends on this line, or nothing when
// it is not a scalar that a line holds whole.
std::optional<std::size_t> scalar_end(std::string_view body, std::size_t from) {
  const char first = body[from];
  // A block scalar, an anchor, alias or tag, a flow collection, a reserved
  // or indicator character: not a plain one-line string.
  if (std::string_view("|>&*!{[%@`,]}#").find(first) != std::string_view::npos) {
    return std::nullopt;
  }
  if (std::string_view("-?:").find(first) != std::string_view::npos &&
      (from + 1 == body.size() || is_blank(body[from + 1]))) {
    return std::nullopt;
  }
  if (first == '"') {
    for (std::size_t k = from + 1; k < body.size(); ++k) {
      if (body[k] == '\\') {
        ++k;
      } else if (body[k] == '"') {
        return k + 1;
      }
    }
    return std::nullopt;
  }
  if (first == '\'') {
    for (std::size_t k = from + 1; k < body.size(); ++k) {
      if (body[k] != '\'') continue;
      if (k + 1 < body.size() && body[k + 1] == '\'') {
        ++k;
      } else {
        return k + 1;
      }
    }
    return std::nullopt;
  }
  // A plain scalar runs to a comment (a '#' after a blank) or the line's end.
  std::size_t end = body.size();
  for (std::size_t k = from + 1; k < body.size(); ++k) {
    if (body[k] == '#' && is_blank(body[k - 1])) {
      end = k;
      break;
    }
  }
  while (end > from && is_blank(body[end - 1])) --end;
  return end;
}

bool reads_as(const YAML::Node& node, const std::string& value) {
  if (!node.IsScalar() || node.Scalar() != value) return false;
  return node.Tag() == "!" || (node.Tag() == "?" && !plain_would_change_type(value));
}

// Replaces the value on lines[at] of `key`; false when it cannot be done there.
bool replace_value(std::vector<Line>& lines, std::size_t at, const std::string& key,
                   const std::string& value) {
  std::string& body = lines[at].body;
  const std::size_t offset =
      at == 0 && body.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const auto colon_end = past_key(std::string_view(body).substr(offset), key);
  if (!colon_end) return false;
  const std::size_t after_colon = offset + *colon_end;
  const std::size_t from = skip_blanks(body, after_colon);
  std::string rest;  // what follows the value: blanks and a comment
  if (from == body.size() || body[from] == '#') {
    rest = body.substr(from == body.size() ? from : after_colon);
  } else {
    const auto end = scalar_end(body, from);
    if (!end) return false;
    const std::size_t tail = skip_blanks(body, *end);
    if (tail < body.size() && (body[tail] != '#' || tail == *end)) return false;
    rest = body.substr(*end);
  }
  // A value continued on the lines below is more than this line holds.
  for (std::size_t next = at + 1; next < lines.size(); ++next) {
    if (holds_nothing(lines[next].body)) continue;
    if (is_blank(lines[next].body.front())) return false;
    break;
  }
  if (!rest.empty() && !is_blank(rest.front())) rest.insert(rest.begin(), ' ');
  body = body.substr(0, after_colon) + " " + string_scalar(value) + rest;
  return true;
}

}  // namespace

std::string_view line_end_of(std::string_view text) {
  const std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos || text[at] == '\n') return "\n";
  return text.substr(at).starts_with("\r\n") ? "\r\n" : "\r";
}

std::optional<std::string> set_top_level_strings(std::string_view text, const YAML::Node& root,
                                                 const StringValues& values) {
  if (!root.IsMap()) return std::nullopt;
  if (root.size() > 0 && root.Style() != YAML::EmitterStyle::Block) return std::nullopt;
  std::vector<Line> lines = split_lines(text);
  const std::string line_end(line_end_of(text));
  std::vector<std::string> appended;
  for (const auto& [key, value] : values) {
    bool found = false;
    for (const auto& entry : root) {
      if (!entry.first.IsScalar() || entry.first.Scalar() != key) continue;
      found = true;
      const YAML::Node& now = entry.second;
      if (reads_as(now, value)) break;
      if (!now.IsScalar() && !now.IsNull()) return std::nullopt;
      if (now.IsScalar() && now.Tag() != "?" && now.Tag() != "!") return std::nullopt;
      const YAML::Mark mark = entry.first.Mark();
      const auto line = static_cast<std::size_t>(mark.line);
      if (mark.column != 0 || line >= lines.size()) return std::nullopt;
      if (!replace_value(lines, line, key, value)) return std::nullopt;
      break;
    }
    if (!found) appended.push_back(string_scalar(key) + ": " + string_scalar(value));
  }
  if (!appended.empty() && !lines.empty() && lines.back().end.empty()) lines.back().end = line_end;
  std::string out;
  for (const auto& line : lines) out += line.body + line.end;
  for (const auto& line : appended) out += line + line_end;
  return out;
}

}  // namespace parvo::yaml
