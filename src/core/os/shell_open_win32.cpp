// Opening a path or URL with the system's default handler (the windows build).
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "core/os/os.hpp"
#include "core/os/util_win32.hpp"

namespace parvo::os {

using win32::error_text;
using win32::widen;

namespace {

// ShellExecuteW answers its own small codes; most are system error codes.
DWORD shell_error(INT_PTR code) {
  switch (code) {
    case 0:
      return ERROR_OUTOFMEMORY;
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_ASSOCINCOMPLETE:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    default:
      return static_cast<DWORD>(code);
  }
}

}  // namespace

std::expected<void, std::string> open_with_default(std::string_view target) {
  const std::wstring wide = widen(target);
  // ShellExecuteW may hand the address to a shell extension, which needs COM
  // on the calling thread; worker threads (the harness page's) have none.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com)) CoUninitialize();
  if (result <= 32) return std::unexpected(error_text(shell_error(result)));
  return {};
}

}  // namespace parvo::os
