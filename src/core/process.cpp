/*
 * Helpers for child processes and text: a timed run that forwards to the OS layer, the PATH handed
 * to children, the splitting of a PATH value, the profile folder, a UTF-8 check and size-limited
 * whole-file reads. Environment values are read through unicode_env, which treats a value that is
 * not UTF-8 as unset. read_text_file depends on is_utf8 to refuse non-UTF-8 content.
 */
#include "core/process.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ascii_case.hpp"
#include "core/utf8_path.hpp"
#include "core/utf8_text.hpp"

namespace parvo {
namespace {

// A variable's value when it is set and valid UTF-8.
std::optional<std::string> unicode_env(const char* name) {
  auto v = os::get_env(name);
  // A set but non-UTF-8 value counts as unset, so safe_path moves on to the next variable or to
  // the default.
  if (v && !is_utf8(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::expected<os::ChildOutput, os::RunFailure> run_with_timeout(const os::ChildSpec& spec,
                                                                int limit_seconds) {
  return os::run_captured(spec, std::chrono::seconds(limit_seconds));
}

std::string safe_path(std::string_view path) {
  std::string windows = "C:\\Windows";
  // The Windows folder comes from SystemRoot first, then WINDIR, then "C:\\Windows".
  if (auto root = unicode_env("SystemRoot")) {
    windows = *root;
  } else if (auto dir = unicode_env("WINDIR")) {
    windows = *dir;
  }
  std::vector<std::string> list = {windows + "\\System32", windows, windows + "\\System32\\Wbem",
                                   windows + "\\System32\\WindowsPowerShell\\v1.0"};
  std::vector<std::string> lowered;
  // Duplicates are found by ASCII-lowercased text, so "c:\\windows\\SYSTEM32" matches the first
  // system folder and is dropped.
  for (const auto& f : list) lowered.push_back(ascii_lower(f));
  std::size_t start = 0;
  // `<=` lets the piece after the last ';' (or the whole text when there is none) be handled. Then
  // `start` becomes size + 1 and the loop ends. "a;;b" yields "a", "" and "b", and the empty piece
  // is skipped. Quotes get no special treatment here.
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(start, end - start);
    if (!piece.empty()) {
      std::string low = ascii_lower(piece);
      bool seen = false;
      for (const auto& l : lowered) seen = seen || l == low;
      if (!seen) {
        list.emplace_back(piece);
        lowered.push_back(std::move(low));
      }
    }
    start = end + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ';';
    out += list[i];
  }
  return out;
}

std::vector<std::string> path_folders(std::string_view path) {
  std::vector<std::string> out;
  std::string folder;
  bool quoted = false;
  // Quotes only toggle whether ';' splits and are never kept: `"C:\a;b";D:\` gives "C:\a;b" and
  // "D:\".
  for (char c : path) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!folder.empty()) out.push_back(std::move(folder));
      folder.clear();
    } else {
      folder += c;
    }
  }
  if (!folder.empty()) out.push_back(std::move(folder));
  return out;
}

Result<std::filesystem::path> home_dir() {
  if (auto p = os::profile_dir()) return *p;
  return fail("无法读取当前用户目录");
}

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Eight ASCII bytes at a time: most of a large file is ASCII.
    if (std::uint64_t word; i + 8 <= s.size()) {
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      // `n` counts the continuation bytes that must follow, and `cp` starts with the lead byte's
      // payload bits.
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // A sequence cut off by the end of the text is refused.
      if (i + k >= s.size()) return false;
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0 with n == 1), values past U+10FFFF (F4 90 80 80
    // gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = os::read_regular_file(path, kMaxTextFileBytes);
  // Every failure, including an oversized file, comes back as the same empty optional.
  if (!bytes || !is_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

std::string file_too_large_error(const std::filesystem::path& path) {
  return "读取文件失败 (" + to_utf8(path) + "): 文件过大 (超过 " +
         std::to_string(kMaxTextFileBytes >> 20) + " MB)";
}

std::string first_line(std::string_view text) {
  // With no line feed, find gives npos and substr keeps the whole text.
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(trim_space(line));
}

}  // namespace parvo
