// The system's texts for Win32 error codes and HRESULTs.
#pragma once

#include <windows.h>

#include <string>

namespace parvo::host::win32 {

// "Access is denied. (0x80070005)"; the number alone when the system has no
// text for it.
std::string hresult_text(HRESULT hr);

// "Access is denied. (os error 5)"
std::string system_error_text(DWORD code);

}  // namespace parvo::host::win32
