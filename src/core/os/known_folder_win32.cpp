// The profile folder from the known-folder service (the windows build). In a
// file of its own: the test programs link their own lookup in its place
// (tests/tools/test_profile_win32.cpp), so nothing in the shipped program
// can be steered away from the user's real folder.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "core/os/os.hpp"

namespace parvo::os {

std::optional<std::filesystem::path> profile_dir() {
  wchar_t* folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder);
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(hr) && folder != nullptr) out = std::filesystem::path(std::wstring(folder));
  CoTaskMemFree(folder);
  return out;
}

}  // namespace parvo::os
