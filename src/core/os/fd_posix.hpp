// An owned file descriptor, shared by the files of the POSIX side of the OS
// layer (the native build on Linux); for src/core/os/ alone.
#pragma once

#include <unistd.h>

#include <utility>

namespace parvo::os::posix {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace parvo::os::posix
