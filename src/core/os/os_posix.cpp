// POSIX side of the OS layer (the native build on Linux).
#include <fcntl.h>
#include <iconv.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"

extern char** environ;

namespace parvo::os {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Polling step for the child's exit.
constexpr milliseconds kPollStep{40};
// How long output is still read after the child has exited: a grandchild
// that inherited the pipes must not hold the caller.
constexpr milliseconds kDrainAfterExit{1000};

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

class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&fa_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&fa_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
  bool ok_ = false;
};

class SpawnAttr {
 public:
  SpawnAttr() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttr() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_ = false;
};

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program to exec. Parvo builds the child's PATH as a ";"-joined Windows
// list, which means nothing here, so names are looked up on this process's
// own PATH.
std::optional<std::string> resolve_program(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) return program;
  const std::string path = get_env("PATH").value_or("");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + (dir.back() == '/' ? "" : "/") + program;
      if (is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// This process's environment with the spec's changes applied, as NAME=value.
std::vector<std::string> child_environment(const ChildSpec& spec) {
  std::vector<std::pair<std::string, std::string>> vars = environment();
  for (const auto& [name, value] : spec.env) {
    std::erase_if(vars, [&](const auto& v) { return v.first == name; });
    if (value) vars.emplace_back(name, *value);
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

struct Streams {
  int out_fd = -1;  // the child's stdout, or -1 for /dev/null
  int err_fd = -1;
};

enum class Grouping {
  own_group,    // a process group of its own, so that its whole tree can be ended
  own_session,  // a session of its own, nothing to do with this process
};

// Starts the child with stdin from /dev/null; errno-style code on failure.
std::expected<pid_t, int> start_child(const ChildSpec& spec, Streams streams, Grouping grouping) {
  const auto program = resolve_program(spec.program);
  if (!program) return std::unexpected(ENOENT);

  FileActions fa;
  SpawnAttr attr;
  if (!fa.ok() || !attr.ok()) return std::unexpected(ENOMEM);
  int rc = ::posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) {
    rc = streams.out_fd >= 0
             ? ::posix_spawn_file_actions_adddup2(fa.get(), streams.out_fd, 1)
             : ::posix_spawn_file_actions_addopen(fa.get(), 1, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0) {
    rc = streams.err_fd >= 0
             ? ::posix_spawn_file_actions_adddup2(fa.get(), streams.err_fd, 2)
             : ::posix_spawn_file_actions_addopen(fa.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0 && spec.cwd) {
    rc = ::posix_spawn_file_actions_addchdir_np(fa.get(), spec.cwd->c_str());
  }
  // The child starts with default signal handling whatever this process set.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGCHLD);
  sigset_t none;
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (grouping == Grouping::own_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    flags |= POSIX_SPAWN_SETPGROUP;
    if (rc == 0) rc = ::posix_spawnattr_setpgroup(attr.get(), 0);  // its own pid
  }
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(attr.get(), &defaults);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(attr.get(), &none);
  if (rc == 0) rc = ::posix_spawnattr_setflags(attr.get(), flags);
  if (rc != 0) return std::unexpected(rc);

  std::vector<std::string> argv_text;
  argv_text.push_back(spec.program);
  for (const auto& a : spec.args) argv_text.push_back(a);
  std::vector<std::string> env_text = child_environment(spec);
  std::vector<char*> argv = pointers(argv_text);
  std::vector<char*> envp = pointers(env_text);

  pid_t pid = -1;
  rc = ::posix_spawn(&pid, program->c_str(), fa.get(), attr.get(), argv.data(), envp.data());
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads what is available from the fds that are still open, keeping at most
// `keep` bytes in each sink; an fd at its end (or broken) is closed.
void drain(Fd* fds[2], std::string* sinks[2], std::size_t keep, milliseconds wait) {
  pollfd p[2];
  nfds_t n = 0;
  int which[2];
  for (int i = 0; i < 2; ++i) {
    if (fds[i]->get() < 0) continue;
    p[n] = {fds[i]->get(), POLLIN, 0};
    which[n++] = i;
  }
  if (n == 0) return;
  int ready = ::poll(p, n, static_cast<int>(wait.count()));
  if (ready <= 0) return;
  for (nfds_t k = 0; k < n; ++k) {
    if ((p[k].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    char buf[65536];
    const ssize_t got = ::read(p[k].fd, buf, sizeof buf);
    if (got > 0) {
      std::string& sink = *sinks[which[k]];
      const std::size_t room = keep - std::min(keep, sink.size());
      sink.append(buf, std::min(room, static_cast<std::size_t>(got)));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      fds[which[k]]->reset();
    }
  }
}

// Ends the child and every process it started that is still in its group,
// then reaps the child. The group is named by the child's pid, which cannot
// be taken by another process while the child is not yet reaped.
void kill_tree(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it left its group
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // Close-on-exec, so children started at the same time by other threads
  // never hold these ends open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void set_env(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_env(std::string_view name) {
  ::unsetenv(std::string(name).c_str());
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr) continue;
    out.emplace_back(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
  }
  return out;
}

std::optional<std::filesystem::path> profile_dir() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (auto v = get_env(name); v && !v->empty()) return to_path(*v);
  }
  return std::nullopt;
}

std::filesystem::path temp_dir() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    if (auto v = get_env(name); v && !v->empty()) return to_path(*v);
  }
  return "/tmp";
}

std::expected<ChildOutput, RunFailure> run_captured(const ChildSpec& spec, milliseconds limit) {
  Fd out_read, out_write, err_read, err_write;
  if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
    return std::unexpected(RunFailure(RunFailure::failed, std::strerror(errno)));
  }
  const auto started = start_child(spec, {out_write.get(), err_write.get()}, Grouping::own_group);
  out_write.reset();
  err_write.reset();
  if (!started) {
    return std::unexpected(RunFailure(RunFailure::failed, std::strerror(started.error())));
  }
  const pid_t pid = *started;
  const auto start = Clock::now();

  ChildOutput result;
  Fd* fds[2] = {&out_read, &err_read};
  std::string* sinks[2] = {&result.out, &result.err};
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exit_code = exit_code_of(status);
      break;
    }
    if (done < 0 && errno != EINTR) {
      kill_tree(pid);
      return std::unexpected(RunFailure::failed);
    }
    const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    if (elapsed >= limit) {
      kill_tree(pid);
      return std::unexpected(RunFailure::timed_out);
    }
    const milliseconds step = std::min(kPollStep, limit - elapsed);
    if (out_read.get() < 0 && err_read.get() < 0) {
      std::this_thread::sleep_for(step);
    } else {
      drain(fds, sinks, spec.output_limit, step);
    }
  }
  const auto exited = Clock::now();
  while (out_read.get() >= 0 || err_read.get() >= 0) {
    const auto since = std::chrono::duration_cast<milliseconds>(Clock::now() - exited);
    if (since >= kDrainAfterExit) break;
    drain(fds, sinks, spec.output_limit, kDrainAfterExit - since);
  }
  return result;
}

std::expected<std::uint32_t, std::string> spawn_detached(const ChildSpec& spec) {
  // Its own session and no inherited output, so that nothing waits on it.
  const auto started = start_child(spec, {}, Grouping::own_session);
  if (!started) return std::unexpected(std::string(std::strerror(started.error())));
  const pid_t pid = *started;
  // Reaped in the background so that no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return static_cast<std::uint32_t>(pid);
}

std::expected<std::optional<int>, std::string> spawn_watched(const ChildSpec& spec,
                                                             milliseconds limit,
                                                             const std::function<bool()>& ready) {
  const auto started = start_child(spec, {}, Grouping::own_session);
  if (!started) return std::unexpected(std::string(std::strerror(started.error())));
  const pid_t pid = *started;
  const auto until = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (ready() || Clock::now() >= until) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

std::expected<void, std::string> open_with_default(std::string_view target) {
  ChildSpec spec;
  spec.program = "xdg-open";
  spec.args = {std::string(target)};
  auto started = spawn_detached(spec);
  if (!started) return std::unexpected(started.error());
  return {};
}

bool tcp_connect(std::string_view host, std::uint16_t port, milliseconds limit) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (::getaddrinfo(std::string(host).c_str(), std::to_string(port).c_str(), &hints, &list) != 0) {
    return false;
  }
  const auto start = Clock::now();
  bool connected = false;
  for (addrinfo* a = list; a != nullptr && !connected; a = a->ai_next) {
    Fd sock(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (sock.get() < 0) continue;
    if (::connect(sock.get(), a->ai_addr, a->ai_addrlen) == 0) {
      connected = true;
      break;
    }
    if (errno != EINPROGRESS) continue;
    const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    if (elapsed >= limit) break;
    pollfd p{sock.get(), POLLOUT, 0};
    const auto wait = std::min<long long>((limit - elapsed).count(), 60'000);
    if (::poll(&p, 1, static_cast<int>(wait)) != 1) continue;
    int error = 0;
    socklen_t len = sizeof error;
    connected = ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
  ::freeaddrinfo(list);
  return connected;
}

namespace {

// Converts with iconv; `bad` appends a stand-in for the sequence at `in` that
// cannot be converted and answers how many bytes it covers.
template <typename Bad>
std::string convert(const char* to, const char* from, std::string_view text, Bad bad) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char buf[4096];
  while (in_left > 0) {
    char* o = buf;
    std::size_t o_left = sizeof buf;
    const std::size_t rc = ::iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    const std::size_t skip = bad(in, in_left, errno, out);
    in += skip;
    in_left -= skip;
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::string utf8_to_gbk(std::string_view utf8) {
  return convert("GBK", "UTF-8", utf8,
                 [](const char* in, std::size_t in_left, int error, std::string& out) {
                   // A character GBK lacks, or a broken sequence: one '?' for it.
                   const auto lead = static_cast<unsigned char>(*in);
                   std::size_t skip = error == EINVAL ? in_left : 1;
                   if (error == EILSEQ && lead >= 0xC2 && lead <= 0xF4) {
                     const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                     while (skip < want && skip < in_left &&
                            (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) {
                       ++skip;
                     }
                   }
                   out += '?';
                   return skip;
                 });
}

std::string oem_to_utf8(std::string_view bytes) {
  return convert("UTF-8", "GBK", bytes, [](const char*, std::size_t, int, std::string& out) {
    out += "\xEF\xBF\xBD";  // one U+FFFD for a byte GBK cannot read
    return std::size_t{1};
  });
}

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
  return write_to(path, O_TRUNC, bytes, false);
}

std::expected<void, std::string> append_private_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  return write_to(path, O_APPEND, bytes, true);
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
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buf, sizeof buf);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadError{ReadFailure::failed, std::strerror(errno)});
    }
    out.append(buf, static_cast<std::size_t>(got));
    // It may grow while it is read.
    if (out.size() > limit) return std::unexpected(ReadError{ReadFailure::too_large, {}});
  }
  return out;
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
