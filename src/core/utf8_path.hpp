// UTF-8 text to and from filesystem paths. std::filesystem::path built from a
// plain std::string uses the ANSI code page on Windows, so every conversion
// goes through these two.
#pragma once

#include <filesystem>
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

}  // namespace parvo
