// This process's environment and its temporary folder (the windows build).
#include <cwchar>

#include "core/os/os.hpp"
#include "core/os/util_win32.hpp"

namespace parvo::os {

using win32::current_env_wide;
using win32::narrow;
using win32::narrow_strict;
using win32::widen;

namespace {

// Two calls: the first asks the length with the null (4 for "abc"), the second copies and answers
// 3.
std::optional<std::wstring> env_wide(const std::wstring& name) {
  DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) {
    // Only a missing variable gives nothing; any other zero answer counts as an empty value.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring value(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(name.c_str(), value.data(), size);
  // The value grew between the calls and no longer fits.
  if (n >= size) return std::nullopt;  // changed between the two calls
  value.resize(n);
  return value;
}

}  // namespace

namespace win32 {

int compare_names(std::wstring_view a, std::wstring_view b) {
  const int r = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                     static_cast<int>(b.size()), TRUE);
  // CompareStringOrdinal answers 1, 2 or 3 (less, equal, greater, case ignored); minus CSTR_EQUAL
  // that is -1, 0 or 1.
  return r - CSTR_EQUAL;
}

WideEnv current_env_wide() {
  WideEnv out;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return out;
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring_view entry(p);
    // Searched from the second character: hidden per-drive entries such as =C:=C:\dir begin with
    // '='.
    const std::size_t eq = entry.find(L'=', 1);
    if (eq == std::wstring_view::npos) continue;
    out.emplace_back(std::wstring(entry.substr(0, eq)), std::wstring(entry.substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
  return out;
}

}  // namespace win32

std::optional<std::string> get_env(std::string_view name) {
  auto value = env_wide(widen(name));
  if (!value) return std::nullopt;
  return narrow_strict(*value);
}

void set_env(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}

void unset_env(std::string_view name) {
  SetEnvironmentVariableW(widen(name).c_str(), nullptr);
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : current_env_wide()) {
    // Those hidden entries stay out of the list.
    if (name.starts_with(L"=")) continue;
    out.emplace_back(narrow(name), narrow(value));
  }
  return out;
}

std::filesystem::path temp_dir() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // Too small, GetTempPathW answers the size it needs with the null; fitting, the length without
  // it.
  if (n > buffer.size()) {
    buffer.resize(n);
    n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  buffer.resize(n);
  while (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) buffer.pop_back();
  return std::filesystem::path(buffer);
}

}  // namespace parvo::os
