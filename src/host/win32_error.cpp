/*
 * Turns Win32 error codes and HRESULTs into the system's message text in UTF-8, followed by the
 * number in hex or decimal.
 */
#include "host/win32_error.hpp"

#include <cstdio>

#include "host/win32_text.hpp"

namespace parvo::host::win32 {
namespace {

std::string message_text(DWORD code) {
  LPWSTR buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  // n counts wide characters without the terminator. A failed call leaves the text empty, and
  // callers treat empty as "no text".
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  LocalFree(buffer);
  // Trailing CR, LF and spaces are cut so that callers can append the number on the same line.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  return narrow(text);
}

}  // namespace

std::string hresult_text(HRESULT hr) {
  const DWORD code = static_cast<DWORD>(hr);
  std::string text = message_text(code);
  // An HRESULT that wraps a Win32 code is described by that code.
  if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_WIN32) text = message_text(HRESULT_CODE(hr));
  char number[16];
  // The 16-byte buffer fits "0x", eight digits and the terminator; 0x80070005 prints as it is.
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
  return text.empty() ? std::string(number) : text + " (" + number + ")";
}

std::string system_error_text(DWORD code) {
  const std::string text = message_text(code);
  return (text.empty() ? "error" : text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace parvo::host::win32
