// What the files of the Win32 side of the OS layer share: texts to and from
// UTF-16, the system's text for an error code, an owned handle and this
// process's environment block. Windows only; for src/core/os/ alone.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parvo::os::win32 {

std::wstring widen(std::string_view utf8);
// Nothing when the UTF-16 text holds a lone surrogate (not valid Unicode).
std::optional<std::string> narrow_strict(std::wstring_view wide);
std::string narrow(std::wstring_view wide);

// The system's text for an error code.
std::string error_text(DWORD code);

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }
  // Gives the handle up to the caller, who closes it.
  HANDLE release() { return std::exchange(h_, nullptr); }

 private:
  HANDLE h_ = nullptr;
};

// Environment names compare without letter case, as Windows does.
int compare_names(std::wstring_view a, std::wstring_view b);

using WideEnv = std::vector<std::pair<std::wstring, std::wstring>>;

// The current block, hidden entries ("=C:=C:\\...") included.
WideEnv current_env_wide();

}  // namespace parvo::os::win32
