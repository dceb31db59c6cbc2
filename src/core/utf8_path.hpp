// UTF-8 text to and from filesystem paths. std::filesystem::path built from a
// plain std::string uses the ANSI code page on Windows, so every conversion
// goes through these two.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parvo {

inline std::filesystem::path to_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A folder entry's name as UTF-8, or nothing for a name that has none: NTFS
// allows names that are not valid UTF-16 (an unpaired surrogate), where
// to_utf8 throws, and a POSIX name may be any bytes.
std::optional<std::string> entry_utf8(const std::filesystem::path& name);

}  // namespace parvo
