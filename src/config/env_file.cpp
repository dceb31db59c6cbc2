/*
 * Merges NAME=value pairs into the text of a .env file. env_upsert returns a Rewrite closure that
 * splits the current text into lines (none when the file is absent), replaces or appends one line
 * per pair in order, joins them with LF and checks that the result reads back as intended.
 * upsert_env_file applies that closure to a single path through rewrite_text_file. Because pairs
 * apply in order, a repeated name ends on the line the last pair wrote.
 */
#include "config/env_file.hpp"

#include <algorithm>
#include <string_view>

#include "config/text_file.hpp"

namespace parvo {
namespace {

// Splits on LF and drops one CR before each LF. A text ending in LF yields no empty last line, so
// "A=1\r\nB=2\n" gives {"A=1", "B=2"}, while a CR on an unterminated last line is kept.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Only leading spaces and tabs are skipped, and '=' must follow the name at once, so "A =1" or
// "export A=1" do not count as setting A.
bool sets(std::string_view line, const std::string& name) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line.size() > name.size() && line.starts_with(name) && line[name.size()] == '=';
}

// The text must read back as the lines meant, each name set to its value: a
// value holding a line end would otherwise write a line of its own, or lose
// its last carriage return.
bool reads_back(const std::string& text, const std::vector<std::string>& lines,
                const EnvPairs& pairs) {
  // A value holding LF splits into extra lines, which the count comparison catches. A value ending
  // in CR loses it on the split, which the comparison of the first line setting the name catches.
  const std::vector<std::string> back = split_lines(text);
  if (back.size() != lines.size()) return false;
  for (const auto& [name, value] : pairs) {
    auto line =
        std::find_if(back.begin(), back.end(), [&](const std::string& l) { return sets(l, name); });
    if (line == back.end() || *line != name + "=" + value) return false;
  }
  return true;
}

}  // namespace

Result<void> upsert_env_file(const std::filesystem::path& path, const EnvPairs& pairs) {
  return rewrite_text_file(path, env_upsert(pairs));
}

Rewrite env_upsert(EnvPairs pairs) {
  return [pairs = std::move(pairs)](const std::optional<std::string>& text) -> Result<std::string> {
    // A nullopt text means no file yet, so every pair is appended.
    std::vector<std::string> lines = text ? split_lines(*text) : std::vector<std::string>{};
    for (const auto& [name, value] : pairs) {
      std::string line = name + "=" + value;
      bool replaced = false;
      // Only the first line setting the name is replaced; later lines setting it stay as they are.
      for (auto& existing : lines) {
        if (sets(existing, name)) {
          existing = std::move(line);
          replaced = true;
          break;
        }
      }
      if (!replaced) lines.push_back(std::move(line));
    }
    std::string out;
    // Every line, the last included, ends in LF, so CRLF input comes out with LF line ends.
    for (const auto& line : lines) out += line + "\n";
    if (!reads_back(out, lines, pairs)) {
      // Nothing is written when the check fails: the rewrite returns an error instead of text.
      return fail("序列化失败: 生成的 .env 读回后与应写入的内容不一致");
    }
    return out;
  };
}

}  // namespace parvo
