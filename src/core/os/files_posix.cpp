// Reading and writing whole files, and files only the current user may open
// (the native build on Linux).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/os/fd_posix.hpp"
#include "core/os/os.hpp"

namespace parvo::os {

using posix::Fd;

namespace {

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> write_to(const std::filesystem::path& path, int flags,
                                          std::string_view bytes, bool owner_only) {
  Fd fd(::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, owner_only ? 0600 : 0666));
  if (fd.get() < 0) return std::unexpected(std::string(std::strerror(errno)));
  // An older file may have been created with wider rights.
  if (owner_only && ::fchmod(fd.get(), 0600) != 0) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  if (auto w = write_all(fd.get(), bytes); !w) return w;
  if (::close(fd.release()) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

}  // namespace

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes) {
  // A file of that name in a shared folder may be someone else's, or a link
  // to another file: truncating it would keep its owner and rights, or write
  // through the link. It goes, and the new one is made exclusively.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  return write_to(path, O_EXCL | O_NOCTTY, bytes, false);
}

std::expected<void, std::string> append_private_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  return write_to(path, O_APPEND, bytes, true);
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(ec.message());
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  // Not through a link, and not one that another user could change back.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return std::unexpected(std::string(std::strerror(EPERM)));
  }
  if (::chmod(path.c_str(), 0700) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

std::expected<bool, std::string> is_private_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                        std::uintmax_t limit) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) return std::unexpected(ReadError{ReadFailure::missing, {}});
    if (e == ENXIO) return std::unexpected(ReadError{ReadFailure::not_regular, {}});  // a socket
    return std::unexpected(ReadError{ReadFailure::failed, std::strerror(e)});
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return std::unexpected(ReadError{ReadFailure::failed, std::strerror(errno)});
  }
  if (S_ISDIR(st.st_mode)) return std::unexpected(ReadError{ReadFailure::directory, {}});
  if (!S_ISREG(st.st_mode)) return std::unexpected(ReadError{ReadFailure::not_regular, {}});
  if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    return std::unexpected(ReadError{ReadFailure::too_large, {}});
  }
  // Straight into the text, no copy between: the file may be tens of
  // megabytes. Room for a little more than its size shows whether it grew
  // meanwhile.
  std::string out;
  std::size_t size = 0;
  int error = 0;
  auto fill = [&](char* room, std::size_t capacity) {
    if (size == 0) prepare_large_buffer(room, capacity);
    while (size < capacity) {
      const ssize_t got = ::read(fd.get(), room + size, capacity - size);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      size += static_cast<std::size_t>(got);
    }
    return size;
  };
  std::size_t capacity = static_cast<std::size_t>(st.st_size) + 4096;
  for (;;) {
    out.resize_and_overwrite(capacity, fill);
    if (error != 0) return std::unexpected(ReadError{ReadFailure::failed, std::strerror(error)});
    if (size > limit) return std::unexpected(ReadError{ReadFailure::too_large, {}});
    if (size < capacity) return out;
    capacity *= 2;
  }
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
  if (fd.get() < 0) return std::unexpected(std::string(std::strerror(errno)));
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd.get(), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  if (::fsync(fd.get()) != 0) return std::unexpected(std::string(std::strerror(errno)));
  const int raw = fd.get();
  fd.release();
  if (::close(raw) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

}  // namespace parvo::os
