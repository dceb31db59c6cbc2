// Replacing a file in one step, plainly or only while it holds what was read
// (the native build on Linux).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/os/fd_posix.hpp"
#include "core/os/os.hpp"

namespace parvo::os {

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

// Compared a piece at a time: a file of tens of megabytes costs no copy of
// its own in memory.
bool holds(const std::filesystem::path& file, std::string_view bytes) {
  posix::Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) != bytes.size()) {
    return false;
  }
  std::vector<char> piece(std::min<std::size_t>(bytes.size() + 1, std::size_t{64} << 10));
  for (;;) {
    const ssize_t got = ::read(fd.get(), piece.data(), piece.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The end of the file must come right at the end of the bytes.
    if (got == 0) return bytes.empty();
    const auto n = static_cast<std::size_t>(got);
    if (n > bytes.size() || std::memcmp(piece.data(), bytes.data(), n) != 0) return false;
    bytes.remove_prefix(n);
  }
}

// Whether `st` is the settled version `seen` stands for, so that its bytes
// are known without reading them.
bool known(const struct stat& st, const FileIdentity* seen) {
  if (!seen || !seen->settled) return false;
  FileIdentity now;
  now.device = static_cast<std::uint64_t>(st.st_dev);
  now.file = static_cast<std::uint64_t>(st.st_ino);
  now.size = static_cast<std::uint64_t>(st.st_size);
  now.written = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return S_ISREG(st.st_mode) && now.same_version(*seen);
}

}  // namespace

std::expected<bool, std::string> replace_file_if_unchanged(
    const std::filesystem::path& source, const std::filesystem::path& target,
    const std::optional<std::string>& expected, const FileIdentity* seen) {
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
  if (::access(source.c_str(), F_OK) != 0) return failed(errno);
  // Compared right before the exchange, so that a file another program put
  // in place meanwhile is almost always seen before anything moves. Its
  // identity was taken before this read: a file swapped in between fails
  // the comparison or the identity check below.
  if (!there) return false;
  const bool unchanged = known(st, seen);
  if (!unchanged && !holds(target, *expected)) return false;
  // The exchange hands back exactly the file that the replace took away; a
  // file other than the one looked at above goes back at once, before
  // another program could read ours in its place. The same file is compared
  // again in case it was rewritten in place.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    struct stat taken {};
    const bool same = ::lstat(source.c_str(), &taken) == 0 && taken.st_dev == st.st_dev &&
                      taken.st_ino == st.st_ino;
    if (same && ((unchanged && known(taken, seen)) || holds(source, *expected))) {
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
  if (!unchanged && !holds(target, *expected)) return false;
  if (::rename(source.c_str(), target.c_str()) != 0) return failed(errno);
  return true;
}

}  // namespace parvo::os
