/*
 * Gives a file a chosen size without writing its bytes. On Windows it marks the file sparse and
 * moves its end through the file system; elsewhere it resizes through the standard library.
 */
#include "support/sparse_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace parvo::testing {

void make_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
#ifdef _WIN32
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
  DWORD unused = 0;
  // Not every file system has sparse files; the size is set all the same.
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  // Read before CloseHandle, which could overwrite the last error.
  const DWORD error = GetLastError();
  CloseHandle(file);
  ASSERT_TRUE(sized) << path << ": " << error;
#else
  // Append mode creates a missing file without truncating an existing one, so resize_file has a
  // file to work on.
  ASSERT_TRUE(std::ofstream(path, std::ios::binary | std::ios::app)) << path;
  std::filesystem::resize_file(path, size);
#endif
}

}  // namespace parvo::testing
