/*
 * Turns a folder entry's name into UTF-8 text, or nothing when conversion throws or yields
 * malformed UTF-8.
 */
#include "core/utf8_path.hpp"

#include <system_error>

#include "core/process.hpp"

namespace parvo {

std::optional<std::string> entry_utf8(const std::filesystem::path& name) {
  std::string text;
  try {
    text = to_utf8(name);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  if (!is_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace parvo
