#include "config/env/env_file.hpp"

#include <optional>
#include <string_view>

#include "config/text.hpp"
#include "config/text/text_file.hpp"

namespace parvo {
namespace {

// Lines as the tools' dotenv readers split them: at LF, CRLF or a lone CR.
// A CR that ends the text stays with its line.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos || (text[end] == '\r' && end + 1 == text.size())) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + (text.substr(end).starts_with("\r\n") ? 2 : 1));
  }
  return lines;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

// One setting as the tools' dotenv readers take it: its name, and the lines
// it covers (a quoted value may run over several).
struct Entry {
  std::string name;
  std::size_t first = 0;
  std::size_t last = 0;
};

// Where the quoted value that opens with `quote` at `from` in lines[at] ends:
// the line of its closing quote, or nothing when no later text closes it.
std::optional<std::size_t> closing_line(const std::vector<std::string>& lines, std::size_t at,
                                        std::size_t from, char quote) {
  for (std::size_t i = at; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    for (std::size_t k = i == at ? from + 1 : 0; k < line.size(); ++k) {
      if (line[k] == '\\') {
        ++k;
      } else if (line[k] == quote) {
        return i;
      }
    }
  }
  return std::nullopt;
}

// The setting that begins on lines[at], if any: blanks, an optional
// "export", the name, then "=" (blanks around it allowed) or ":" and a blank.
std::optional<Entry> entry_at(const std::vector<std::string>& lines, std::size_t at) {
  std::string_view rest = lines[at];
  // The readers take a byte-order mark for a blank.
  if (at == 0 && rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  rest = skip_blanks(rest);
  if (rest.starts_with("export") && rest.size() > 6 && is_blank(rest[6])) {
    rest = skip_blanks(rest.substr(6));
  }
  std::size_t n = 0;
  while (n < rest.size() && is_name_char(rest[n])) ++n;
  if (n == 0) return std::nullopt;
  Entry entry{std::string(rest.substr(0, n)), at, at};
  rest = skip_blanks(rest.substr(n));
  if (rest.starts_with("=")) {
    rest.remove_prefix(1);
  } else if (rest.size() > 1 && rest[0] == ':' && is_blank(rest[1])) {
    rest.remove_prefix(2);
  } else {
    return std::nullopt;
  }
  const std::string_view value = skip_blanks(rest);
  if (!value.empty() && (value[0] == '"' || value[0] == '\'' || value[0] == '`')) {
    const std::size_t from = lines[at].size() - value.size();
    if (auto end = closing_line(lines, at, from, value[0])) entry.last = *end;
  }
  return entry;
}

std::vector<Entry> entries_of(const std::vector<std::string>& lines) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto entry = entry_at(lines, i)) {
      i = entry->last;
      out.push_back(std::move(*entry));
    }
  }
  return out;
}

// Sets `name` to `line`: the last setting of the name takes its place, the
// others go (a reader takes the last one, so none may keep an old value);
// without one the line is appended.
void set_line(std::vector<std::string>& lines, const std::string& name, std::string line) {
  const std::vector<Entry> entries = entries_of(lines);
  bool placed = false;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->name != name) continue;
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(it->first);
    const auto past = lines.begin() + static_cast<std::ptrdiff_t>(it->last) + 1;
    if (!placed) {
      *first = line;
      lines.erase(first + 1, past);
      placed = true;
    } else {
      lines.erase(first, past);
    }
  }
  if (!placed) lines.push_back(std::move(line));
}

// The text must read back as the lines meant, each name set once, to its
// value: a value holding a line end or another control character would
// otherwise write a line of its own (dotenv readers take a carriage return
// for a line end), and one opening a quote could swallow the lines after it.
bool reads_back(const std::string& text, const std::vector<std::string>& lines,
                const EnvPairs& pairs) {
  const std::vector<std::string> back = split_lines(text);
  if (back.size() != lines.size()) return false;
  const std::vector<Entry> entries = entries_of(back);
  for (const auto& [name, value] : pairs) {
    if (has_control_chars(value)) return false;
    int found = 0;
    for (const auto& entry : entries) {
      if (entry.name != name) continue;
      ++found;
      if (entry.last != entry.first || back[entry.first] != name + "=" + value) return false;
    }
    if (found != 1) return false;
  }
  return true;
}

}  // namespace

Result<void> upsert_env_file(const std::filesystem::path& path, const EnvPairs& pairs) {
  return rewrite_text_file(path, env_upsert(pairs));
}

Rewrite env_upsert(EnvPairs pairs) {
  return [pairs = std::move(pairs)](const std::optional<std::string>& text) -> Result<std::string> {
    std::vector<std::string> lines = text ? split_lines(*text) : std::vector<std::string>{};
    for (const auto& [name, value] : pairs) set_line(lines, name, name + "=" + value);
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    if (!reads_back(out, lines, pairs)) {
      return fail("序列化失败: 生成的 .env 读回后与应写入的内容不一致");
    }
    return out;
  };
}

}  // namespace parvo
