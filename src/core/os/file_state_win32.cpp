// What a file's state says without reading it (the windows build).
#include <windows.h>

#include "core/os/os.hpp"
#include "core/os/util_win32.hpp"

namespace parvo::os {
namespace {

// A write this close to the moment of looking may share its time with the
// next one (FAT keeps two-second times), in 100 ns units.
constexpr std::int64_t kUnsettled = 30'000'000;

std::int64_t ticks(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  win32::Handle file(CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  FileIdentity id;
  id.device = info.dwVolumeSerialNumber;
  id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  id.written = ticks(info.ftLastWriteTime);
  id.settled = id.written < ticks(now) - kUnsettled;
  return id;
}

bool is_read_only_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_READONLY);
}

}  // namespace parvo::os
