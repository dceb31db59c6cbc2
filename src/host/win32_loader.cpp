/*
 * Finds the folder of the running executable and loads WebView2Loader.dll from exactly there. It
 * returns the DLL's environment-creation function, or a failure text naming the path or the
 * missing export together with the system's error text.
 */
#include "host/win32_loader.hpp"

#include "host/win32_error.hpp"
#include "host/win32_text.hpp"

namespace parvo::host::win32 {
namespace {

std::wstring executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the path was cut short, so the buffer is doubled
    // (260, 520, ...) until the whole path fits.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

Result<CreateEnvironmentFn> load_webview2() {
  const std::wstring path = executable_folder() + L"\\WebView2Loader.dll";
  // With a full path, this flag makes the DLL's own dependencies be searched from the DLL's
  // folder.
  HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (loader == nullptr) {
    return fail("cannot load " + narrow(path) + ": " +
                hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  auto* create = reinterpret_cast<CreateEnvironmentFn>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) {
    return fail("WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions: " +
                hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  // The module handle is not kept, so the library stays loaded and the returned pointer stays
  // callable.
  return create;
}

}  // namespace parvo::host::win32
