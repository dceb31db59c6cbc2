#include "config/env_file.hpp"

#include <string_view>

#include "config/text_file.hpp"

namespace parvo {
namespace {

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

bool sets(std::string_view line, const std::string& name) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line.size() > name.size() && line.starts_with(name) && line[name.size()] == '=';
}

}  // namespace

Result<void> upsert_env_file(const std::filesystem::path& path, const EnvPairs& pairs) {
  return rewrite_text_file(
      path, [&](const std::optional<std::string>& text) -> Result<std::string> {
        std::vector<std::string> lines = text ? split_lines(*text) : std::vector<std::string>{};
        for (const auto& [name, value] : pairs) {
          std::string line = name + "=" + value;
          bool replaced = false;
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
        for (const auto& line : lines) out += line + "\n";
        return out;
      });
}

}  // namespace parvo
