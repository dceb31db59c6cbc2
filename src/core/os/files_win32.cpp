// Reading and writing whole files, and files only the current user may open
// (the windows build).
#include <windows.h>

#include <aclapi.h>

#include <algorithm>

#include "core/os/os.hpp"
#include "core/os/private_file_win32.hpp"
#include "core/os/util_win32.hpp"

namespace parvo::os {

using win32::error_text;
using win32::Handle;

std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                        std::uintmax_t limit) {
  const std::wstring name = path.wstring();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  // Other failures fall through: opening the file below reports them with the system's text.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::unexpected(ReadError{ReadFailure::missing, {}});
    }
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return std::unexpected(ReadError{ReadFailure::directory, {}});
  }
  // Shared for writing and deleting, so that the file's owner can still
  // write or replace it while it is read here.
  Handle file(CreateFileW(name.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::unexpected(ReadError{ReadFailure::missing, {}});
    }
    return std::unexpected(ReadError{ReadFailure::failed, error_text(error)});
  }
  // Pipes, consoles and character devices are not disk files and are refused.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return std::unexpected(ReadError{ReadFailure::not_regular, {}});
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    return std::unexpected(ReadError{ReadFailure::failed, error_text(GetLastError())});
  }
  // Refused before any byte is read.
  if (static_cast<std::uintmax_t>(size.QuadPart) > limit) {
    return std::unexpected(ReadError{ReadFailure::too_large, {}});
  }
  // Straight into the text, no copy between: the file may be tens of
  // megabytes. Room for a little more than its size shows whether it grew
  // meanwhile.
  std::string out;
  std::size_t filled = 0;
  DWORD error = 0;
  // Called by resize_and_overwrite; `filled` lives outside it, so a second call with more room
  // goes on where the first stopped, and its answer becomes the string's length.
  auto fill = [&](char* room, std::size_t capacity) {
    while (filled < capacity) {
      // ReadFile counts in a DWORD, so each read asks at most 1 GiB.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity - filled, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(file.get(), room + filled, chunk, &got, nullptr)) {
        error = GetLastError();
        break;
      }
      // No bytes read means the end of the file.
      if (got == 0) break;
      filled += got;
    }
    return filled;
  };
  // For a 10,000-byte file the room is 14,096: reading stops at 10,000, which is under it, so the
  // text is done in one pass.
  std::size_t capacity = static_cast<std::size_t>(size.QuadPart) + 4096;
  for (;;) {
    out.resize_and_overwrite(capacity, fill);
    if (error != 0) return std::unexpected(ReadError{ReadFailure::failed, error_text(error)});
    if (filled > limit) return std::unexpected(ReadError{ReadFailure::too_large, {}});
    if (filled < capacity) return out;
    // The room filled up, so the file grew: the room doubles (28,192) and reading goes on, up to
    // the limit.
    capacity *= 2;
  }
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
  // Share mode 0 keeps other handles out while writing; CREATE_NEW fails when the name exists.
  Handle file(CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(error_text(GetLastError()));
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &put, nullptr)) {
      return std::unexpected(error_text(GetLastError()));
    }
    // The loop takes off what WriteFile reports written and goes on with the rest.
    bytes.remove_prefix(put);
  }
  // The handle closes on return; flushing first puts the bytes on the disk, not only in the cache.
  if (!FlushFileBuffers(file.get())) return std::unexpected(error_text(GetLastError()));
  return {};
}

namespace {

// Writes everything, in pieces of at most 1 GiB because WriteFile counts in a DWORD.
std::expected<void, std::string> write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      return std::unexpected(error_text(GetLastError()));
    }
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes) {
  // A file of that name in TEMP may be someone else's: overwritten, it
  // would keep its owner and rights. It goes, and the new one is made
  // exclusively, so a file put back meanwhile is refused.
  if (!DeleteFileW(path.c_str())) {
    const DWORD error = GetLastError();
    // Only a missing file is fine; a file that cannot be removed fails the call.
    if (error != ERROR_FILE_NOT_FOUND) return std::unexpected(error_text(error));
  }
  // Share mode 0: no other handle can open the new file while it is written.
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(error_text(GetLastError()));
  return write_all(file.get(), bytes);
}

std::expected<void, std::string> append_private_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  // The user's SID from win32::user_sid goes into the rights built for this file.
  auto sid = win32::user_sid();
  if (!sid) return std::unexpected(error_text(GetLastError()));
  auto rights = win32::PrivateRights::for_user(std::move(*sid));
  if (!rights) return std::unexpected(error_text(GetLastError()));
  // The descriptor applies only when OPEN_ALWAYS creates the file; an existing one is opened as it
  // is.
  SECURITY_ATTRIBUTES sa{sizeof(sa), rights->descriptor(), FALSE};
  // Append-only access puts every write at the end; WRITE_DAC lets the rights be set through this
  // handle.
  Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA | READ_CONTROL | WRITE_DAC, 0, &sa,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(error_text(GetLastError()));
  // A file that was already there keeps its old rights unless they are set.
  const DWORD set = SetSecurityInfo(file.get(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, rights->dacl(), nullptr);
  // Rights are set before writing, so no byte lands in a file others may still open; the protected
  // DACL drops anything inherited from the folder.
  if (set != ERROR_SUCCESS) return std::unexpected(error_text(set));
  return write_all(file.get(), bytes);
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& path) {
  std::error_code ec;
  // Also succeeds when the folder already exists, which is then restricted the same way.
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(ec.message());
  auto sid = win32::user_sid();
  if (!sid) return std::unexpected(error_text(GetLastError()));
  auto rights = win32::PrivateRights::for_folder(std::move(*sid));
  if (!rights) return std::unexpected(error_text(GetLastError()));
  // Opened as a folder, not through a link: the rights land on this folder.
  Handle folder(CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // Backup semantics are what let CreateFileW open a folder; opening the reparse point itself
  // means a link is seen as a link, not followed.
  if (!folder) return std::unexpected(error_text(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.get(), &info)) {
    return std::unexpected(error_text(GetLastError()));
  }
  // A junction would send what is made inside to a folder these rights miss.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // The refusal carries the system's text for ERROR_DIRECTORY.
    return std::unexpected(error_text(ERROR_DIRECTORY));
  }
  const DWORD set = SetSecurityInfo(folder.get(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, rights->dacl(), nullptr);
  if (set != ERROR_SUCCESS) return std::unexpected(error_text(set));
  return {};
}

std::expected<bool, std::string> is_private_file(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  // GetNamedSecurityInfoW allocates the descriptor; it is freed with LocalFree below once the
  // check is done.
  const DWORD got = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, nullptr, nullptr, &sd);
  if (got != ERROR_SUCCESS) return std::unexpected(error_text(got));
  auto sid = win32::user_sid();
  // Without the user's SID the file is not taken as private; no error is answered.
  const bool ok = sid && win32::grants_only(sd, sid->data());
  LocalFree(sd);
  return ok;
}

}  // namespace parvo::os
