// Replacing a file in one step, plainly or only while it holds what was read
// (the native build on Linux).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/os/fd_posix.hpp"
#include "core/os/os.hpp"

namespace parvo::os {

using posix::Fd;

std::expected<void, std::string> replace_file(const std::filesystem::path& source,
                                              const std::filesystem::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return std::unexpected(std::string(std::strerror(EISDIR)));
  }
  if (::rename(source.c_str(), target.c_str()) != 0) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  return {};
}

namespace {

bool holds(const std::filesystem::path& file, const std::string& bytes) {
  auto read = read_regular_file(file, bytes.size());
  return read && *read == bytes;
}

// The file that holds exactly `bytes` now, by its identity; nothing when it
// holds anything else or cannot be read.
std::optional<std::pair<dev_t, ino_t>> identity_if_holding(const std::filesystem::path& file,
                                                           const std::string& bytes) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string read(bytes.size() + 1, '\0');
  std::size_t got = 0;
  while (got < read.size()) {
    const ssize_t n = ::read(fd.get(), read.data() + got, read.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got != bytes.size() || read.compare(0, got, bytes) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

std::expected<bool, std::string> replace_file_if_unchanged(
    const std::filesystem::path& source, const std::filesystem::path& target,
    const std::optional<std::string>& expected) {
  auto failed = [](int e) { return std::unexpected(std::string(std::strerror(e))); };
  struct stat st {};
  const bool there = ::lstat(target.c_str(), &st) == 0;
  // An exchange would move a folder in the way aside instead of failing.
  if (there && S_ISDIR(st.st_mode)) return failed(EISDIR);
  if (!expected) {
    // NOREPLACE creates the file without overwriting one that appeared
    // meanwhile.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
      if (::link(source.c_str(), target.c_str()) == 0) {
        ::unlink(source.c_str());
        return true;
      }
      e = errno;
    }
    if (e == EEXIST) return false;
    return failed(e);
  }
  if (!there) {
    if (::access(source.c_str(), F_OK) != 0) return failed(errno);
    return false;
  }
  // Compared right before the exchange, so that a file another program put
  // in place meanwhile is almost always seen before anything moves.
  if (::access(source.c_str(), F_OK) != 0) return failed(errno);
  const auto seen = identity_if_holding(target, *expected);
  if (!seen) return false;
  // The exchange hands back exactly the file that the replace took away; a
  // file that is not the one compared goes back at once, before another
  // program could read ours in its place. The same file is compared again
  // in case it was rewritten in place.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    struct stat taken {};
    const bool same = ::lstat(source.c_str(), &taken) == 0 && taken.st_dev == seen->first &&
                      taken.st_ino == seen->second;
    if (same && holds(source, *expected)) {
      ::unlink(source.c_str());
      return true;
    }
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
      return failed(errno);
    }
    return false;
  }
  const int e = errno;
  if (e == ENOENT && ::access(source.c_str(), F_OK) == 0) return false;  // gone meanwhile
  if (e != EINVAL && e != ENOSYS) return failed(e);
  // A file system without exchange: compare, then a plain rename.
  if (!holds(target, *expected)) return false;
  if (::rename(source.c_str(), target.c_str()) != 0) return failed(errno);
  return true;
}

}  // namespace parvo::os
