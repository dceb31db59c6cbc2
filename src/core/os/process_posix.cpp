// Child processes (the native build on Linux): posix_spawn with closed
// input, a process group or a session of its own, the output drained by poll
// that also waits on a process descriptor for the child's exit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/os/fd_posix.hpp"
#include "core/os/os.hpp"

namespace parvo::os {

using posix::Fd;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Polling step for the child's exit where the system cannot tell it (no
// process descriptors); the longest single wait otherwise.
constexpr milliseconds kPollStep{40};
constexpr milliseconds kLongestWait{60'000};
// How long output is still read after the child has exited: a grandchild
// that inherited the pipes must not hold the caller.
constexpr milliseconds kDrainAfterExit{1000};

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

// A descriptor that becomes readable once the child has exited, so that its
// end is waited for rather than polled (-1 where the system has none).
int exit_descriptor(pid_t pid) {
  // Close-on-exec from the start, as pipe2 gives the pipes.
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

// Reads what is available from the fds that are still open, keeping at most
// `keep` bytes in each sink; an fd at its end (or broken) is closed. Waits
// up to `wait` for output, or for `exit_fd` (-1: none) to say the child has
// exited.
void drain(Fd* fds[2], std::string* sinks[2], std::size_t keep, milliseconds wait,
           int exit_fd = -1) {
  pollfd p[3];
  nfds_t n = 0;
  int which[2];
  for (int i = 0; i < 2; ++i) {
    if (fds[i]->get() < 0) continue;
    p[n] = {fds[i]->get(), POLLIN, 0};
    which[n++] = i;
  }
  const nfds_t pipes = n;
  if (exit_fd >= 0) p[n++] = {exit_fd, POLLIN, 0};
  if (n == 0) return;
  int ready = ::poll(p, n, static_cast<int>(wait.count()));
  if (ready <= 0) return;
  for (nfds_t k = 0; k < pipes; ++k) {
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
  const Fd exited_fd(exit_descriptor(pid));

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
    if (exited_fd.get() >= 0) {
      drain(fds, sinks, spec.output_limit, std::min(kLongestWait, limit - elapsed),
            exited_fd.get());
      continue;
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

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

bool process_running(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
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

std::expected<HeldProcess, std::string> spawn_held(const ChildSpec& spec) {
  // A session of its own, so that its pid names its process group too.
  const auto started = start_child(spec, {}, Grouping::own_session);
  if (!started) return std::unexpected(std::string(std::strerror(started.error())));
  HeldProcess held;
  held.pid_ = static_cast<std::uint32_t>(*started);
  held.held_ = true;
  return held;
}

bool HeldProcess::running() {
  if (!held_) return false;
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (done == 0) return true;
  held_ = false;  // reaped now, or not ours to wait for: its id may be reused
  return false;
}

void HeldProcess::end() {
  if (!running()) return;
  const auto pid = static_cast<pid_t>(pid_);
  // Unreaped, so both ids still name this child and its group.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  held_ = false;
}

void HeldProcess::release() {
  if (!held_) return;
  held_ = false;
  const auto pid = static_cast<pid_t>(pid_);
  // Reaped in the background so that no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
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

}  // namespace parvo::os
