// The test programs' own profile folder lookup (the windows build): linked
// as an object file, it takes the place of the known-folder lookup in the
// backend library, so that a test reads the profile from USERPROFILE (or
// HOME), which it points at its own folder, and never reaches the real one.
#include <windows.h>

#include "core/os/os.hpp"

namespace parvo::os {

std::optional<std::filesystem::path> profile_dir() {
  for (const wchar_t* name : {L"USERPROFILE", L"HOME"}) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size <= 1) continue;
    std::wstring value(size, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), size);
    if (n == 0 || n >= size) continue;
    value.resize(n);
    return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace parvo::os
