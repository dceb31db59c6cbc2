// The user's Local AppData folder from the known-folder service (the windows
// build), whatever LOCALAPPDATA says. A file of its own: the test programs
// replace the profile lookup beside it, not this one.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "core/os/os.hpp"

namespace parvo::os {

std::optional<std::filesystem::path> local_app_data_dir() {
  wchar_t* folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(hr) && folder != nullptr && *folder != L'\0') {
    out = std::filesystem::path(std::wstring(folder));
  }
  CoTaskMemFree(folder);
  return out;
}

}  // namespace parvo::os
