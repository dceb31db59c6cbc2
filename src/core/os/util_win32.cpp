/*
 * Converts text between UTF-8 and UTF-16, and turns a system error code into readable UTF-8. Each
 * converter first asks the Win32 call for the output length, then fills a buffer of exactly that
 * size with a second call. narrow_strict refuses text that cannot be converted faithfully, while
 * narrow does not. error_text formats the system message, trims its trailing line breaks, spaces
 * and periods, then narrows it.
 */
#include "core/os/util_win32.hpp"

namespace parvo::os::win32 {

std::wstring widen(std::string_view utf8) {
  // Empty input returns at once, so the length query is never made with a zero length.
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::optional<std::string> narrow_strict(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  // With WC_ERR_INVALID_CHARS the length query returns 0 for a lone surrogate, which becomes
  // nothing here rather than an empty string.
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

// Without flags, a lone surrogate does not stop the conversion, so this always yields a string.
std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address
  // through `buffer`. That buffer is released with LocalFree below.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  // Trims the tail: "The system cannot find the file specified.\r\n" becomes "The system cannot
  // find the file specified".
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  std::string text = narrow(message);
  // A code with no system text gives, for example, "error 12345".
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace parvo::os::win32
