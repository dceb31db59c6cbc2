#include "lifecycle/repair_backup.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/process.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

bool names_a_secret(std::string_view name) {
  return name.find("KEY") != std::string_view::npos || name.find("TOKEN") != std::string_view::npos;
}

bool starts_character(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::size_t character_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += starts_character(c) ? 1 : 0;
  return n;
}

// The last `count` characters (not bytes) of a UTF-8 text.
std::string_view utf8_suffix(std::string_view text, std::size_t count) {
  std::size_t at = text.size();
  while (at > 0 && count > 0) {
    --at;
    if (starts_character(text[at])) --count;
  }
  return text.substr(at);
}

}  // namespace

std::string backup_value(std::string_view name, std::string_view value) {
  if (!names_a_secret(name)) return std::string(value);
  const std::string clean = utf8_lossy(value);
  if (character_count(clean) <= 10) return "••••••••";
  return std::string(utf8_prefix(clean, 6)) + "…" + std::string(utf8_suffix(clean, 4));
}

void append_repair_backup(std::string_view name, std::string_view value) {
  auto home = home_dir();
  if (!home) return;
  const std::filesystem::path folder = *home / ".parvo";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream out(folder / "repair-backup.txt", std::ios::binary | std::ios::app);
  if (!out) return;
  out << "[env] " << name << '=' << backup_value(name, value) << '\n';
}

}  // namespace parvo
