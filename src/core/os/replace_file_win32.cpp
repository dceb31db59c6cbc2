// Replacing a file in one step, plainly or only while it holds what was read
// (the windows build).
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/os/os.hpp"
#include "core/os/util_win32.hpp"

namespace parvo::os {

using win32::error_text;
using win32::Handle;

namespace {

// True while another program has the file open: an exclusive open fails
// with a sharing violation whatever sharing the other handle allows.
bool held_open(const std::wstring& path) {
  Handle probe(
      CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

// A failure that goes away once another program lets go of the file (a
// scanner, an editor, a sync client). A read-only target never does.
bool in_use(DWORD error, const std::wstring& from, const std::wstring& to) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    return false;
  }
  return held_open(to) || held_open(from);
}

// Gives `from` what ReplaceFileW would carry over from the file open in
// `old`: its attributes and rights set on it alone. (The creation time
// follows the name by itself on NTFS.)
void carry_over(HANDLE old, const std::wstring& from, DWORD attributes) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (attributes & kKept) SetFileAttributesW(from.c_str(), attributes & kKept);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                      nullptr, &sd) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (dacl != nullptr && GetSecurityDescriptorControl(sd, &control, &revision) &&
      (control & SE_DACL_PROTECTED)) {
    std::wstring name = from;
    SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, dacl, nullptr);
  }
  LocalFree(sd);
}

// Renames the file open in `file` to `name`, over a file already there.
bool rename_open_file(HANDLE file, const std::wstring& name) {
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(bytes));
}

// Whether the open file holds exactly `bytes`, compared a piece at a time:
// a file of tens of megabytes costs no copy of its own in memory.
std::expected<bool, DWORD> holds(HANDLE file, std::string_view bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return std::unexpected(GetLastError());
  if (static_cast<std::uint64_t>(size.QuadPart) != bytes.size()) return false;
  std::vector<char> piece(std::min<std::size_t>(bytes.size(), std::size_t{64} << 10));
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), piece.size()));
    DWORD read = 0;
    if (!ReadFile(file, piece.data(), chunk, &read, nullptr)) {
      return std::unexpected(GetLastError());
    }
    if (read == 0 || std::memcmp(piece.data(), bytes.data(), read) != 0) return false;
    bytes.remove_prefix(read);
  }
  return true;
}

// Answered by one try when the target holds something else than expected.
constexpr DWORD kChanged = 0xFFFFFFFF;

bool exists_error(DWORD error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool missing_error(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// One try of a plain replace; 0 on success.
DWORD replace_once(const std::wstring& from, const std::wstring& to) {
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
      return 0;
    }
    return GetLastError();
  }
  // Only a file is replaced: Wine's ReplaceFileW moves a folder aside under
  // a made-up name instead of failing, as the move below would.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
  if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                   nullptr)) {
    return 0;
  }
  // A target that cannot take the source's place by replacement (another
  // volume, no attributes to merge) is still replaced by a move.
  const DWORD error = GetLastError();
  if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && error != ERROR_NOT_SAME_DEVICE) return error;
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    return 0;
  }
  return GetLastError();
}

// One try of a replace while the target holds `expected`: 0, kChanged or
// the error. ReplaceFileW cannot tell what it replaced, so the old file is
// opened such that no other program can write, replace or delete it,
// compared, and moved aside through that handle; the new one is moved in
// without replacing, so a file another program puts there in that moment
// stays and counts as a change.
DWORD replace_if_once(const std::wstring& from, const std::wstring& to,
                      const std::optional<std::string>& expected, const FileIdentity* seen) {
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (!missing_error(error)) return error;
    if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) return GetLastError();
    if (expected) return kChanged;
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return 0;
    const DWORD moved = GetLastError();
    return exists_error(moved) ? kChanged : moved;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
  if (!expected) return kChanged;
  Handle old(CreateFileW(to.c_str(), GENERIC_READ | DELETE | READ_CONTROL, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!old) {
    const DWORD error = GetLastError();
    return missing_error(error) ? kChanged : error;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(old.get(), &info)) return GetLastError();
  // As ReplaceFileW: a read-only file is not replaced.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
  FileIdentity now;
  now.device = info.dwVolumeSerialNumber;
  now.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  now.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  now.written = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  // The settled version that was read: its bytes are known.
  if (!seen || !seen->settled || !now.same_version(*seen)) {
    auto same = holds(old.get(), *expected);
    if (!same) return same.error();
    if (!*same) return kChanged;
  }
  if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) return GetLastError();
  carry_over(old.get(), from, info.dwFileAttributes);
  const std::wstring aside = from + L".old";
  if (!rename_open_file(old.get(), aside)) return GetLastError();
  old.reset();
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) {
    DeleteFileW(aside.c_str());
    return 0;
  }
  const DWORD error = GetLastError();
  if (exists_error(error)) {
    DeleteFileW(aside.c_str());
    return kChanged;
  }
  MoveFileExW(aside.c_str(), to.c_str(), 0);  // the old file goes back
  return error;
}

// Runs `once` until it is done, trying again with growing pauses (about a
// second in all) while another program holds the file.
template <typename Once>
DWORD retried(const std::wstring& from, const std::wstring& to, Once once) {
  constexpr std::array<DWORD, 7> kPauses{10, 20, 40, 80, 160, 320, 370};
  for (std::size_t paused = 0;; ++paused) {
    const DWORD error = once();
    if (error == 0 || error == kChanged) return error;
    if (paused == kPauses.size() || !in_use(error, from, to)) return error;
    Sleep(kPauses[paused]);
  }
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& source,
                                              const std::filesystem::path& target) {
  const std::wstring from = source.wstring();
  const std::wstring to = target.wstring();
  const DWORD error = retried(from, to, [&] { return replace_once(from, to); });
  if (error != 0) return std::unexpected(error_text(error));
  return {};
}

std::expected<bool, std::string> replace_file_if_unchanged(
    const std::filesystem::path& source, const std::filesystem::path& target,
    const std::optional<std::string>& expected, const FileIdentity* seen) {
  const std::wstring from = source.wstring();
  const std::wstring to = target.wstring();
  const DWORD error = retried(from, to, [&] { return replace_if_once(from, to, expected, seen); });
  if (error == kChanged) return false;
  if (error != 0) return std::unexpected(error_text(error));
  return true;
}

}  // namespace parvo::os
