// What a file's state says without reading it (the native build on Linux).
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/os/os.hpp"

namespace parvo::os {
namespace {

// A write this close to the moment of looking may share its time with the
// next one (coarse file system clocks tick in milliseconds, FAT in seconds).
constexpr std::int64_t kUnsettledNs = 3'000'000'000;

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.file = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.written = nanoseconds(st.st_mtim);
  id.settled = id.written < nanoseconds(now) - kUnsettledNs;
  return id;
}

bool is_read_only_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The owner's bit, not access(): root may write anything, yet a file
  // its owner made read-only is meant to stay as it is.
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) == 0;
  return ::access(path.c_str(), W_OK) != 0;
}

}  // namespace parvo::os
