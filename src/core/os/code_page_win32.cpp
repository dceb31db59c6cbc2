// UTF-8 to and from the system's code pages (the windows build).
#include "core/os/os.hpp"
#include "core/os/util_win32.hpp"

namespace parvo::os {

using win32::narrow;
using win32::widen;

std::string utf8_to_gbk(std::string_view utf8) {
  // A character beyond the basic plane has no GBK form; one '?' stands for
  // both halves of its surrogate pair.
  std::wstring wide;
  bool after_high = false;
  for (wchar_t c : widen(utf8)) {
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (!(low && after_high)) wide += (high || low) ? L'?' : c;
    after_high = high;
  }
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    "?", nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, "?",
                      nullptr);
  return out;
}

std::string oem_to_utf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const UINT page = GetOEMCP();
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return std::string(bytes);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(page, 0, bytes.data(), size, wide.data(), n);
  return narrow(wide);
}

}  // namespace parvo::os
