// Child processes (the windows build): the program looked up as the child's
// PATH orders it, its environment block and command line built here, the
// output read through overlapped pipes, a job around a child with a limit.
#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "core/os/os.hpp"
#include "core/os/util_win32.hpp"
#include "core/process.hpp"

namespace parvo::os {

using win32::compare_names;
using win32::current_env_wide;
using win32::error_text;
using win32::Handle;
using win32::WideEnv;
using win32::widen;

namespace {

// The inherited environment with the changes applied, sorted by name without
// letter case and ended by two nulls, as CreateProcessW wants it.
std::wstring environment_block(const ChildSpec& spec) {
  WideEnv env = current_env_wide();
  for (const auto& [name, value] : spec.env) {
    const std::wstring wname = widen(name);
    std::erase_if(env, [&](const auto& e) { return compare_names(e.first, wname) == 0; });
    if (value) env.emplace_back(wname, widen(*value));
  }
  std::stable_sort(env.begin(), env.end(), [](const auto& a, const auto& b) {
    return compare_names(a.first, b.first) < 0;
  });
  std::wstring block;
  for (const auto& [name, value] : env) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  if (env.empty()) block += L'\0';
  block += L'\0';
  return block;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring system_folder(UINT (*get)(LPWSTR, UINT)) {
  std::wstring buffer(MAX_PATH, L'\0');
  UINT n = get(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n > buffer.size()) {
    buffer.resize(n);
    n = get(buffer.data(), static_cast<UINT>(buffer.size()));
  }
  buffer.resize(n);
  return buffer;
}

// The PATH the child gets: the spec's last change to it, else this process's.
std::string child_path(const ChildSpec& spec) {
  std::optional<std::string> path = get_env("PATH");
  for (const auto& [name, value] : spec.env) {
    if (compare_names(widen(name), L"PATH") == 0) path = value;
  }
  return path.value_or("");
}

// The full path of the program to start. A bare name is looked up with the
// PATH the child gets, system folders first as safe_path orders them (".exe"
// or ".com" added when it has no extension), then in the folders the system
// reports. So a cmd, reg or powershell in a user's PATH folder never stands
// in for the system's own, and a program in the working folder is never
// picked up by accident, as the search of CreateProcessW would.
std::optional<std::wstring> resolve_program(const ChildSpec& spec) {
  const std::wstring name = widen(spec.program);
  if (name.empty()) return std::nullopt;
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
  const bool has_extension = name.find(L'.') != std::wstring::npos;
  std::vector<std::wstring> folders;
  for (const std::string& folder : path_folders(safe_path(child_path(spec)))) {
    folders.push_back(widen(folder));
  }
  folders.push_back(system_folder(GetSystemDirectoryW));
  folders.push_back(system_folder(GetWindowsDirectoryW));
  for (std::wstring& folder : folders) {
    if (folder.empty()) continue;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    for (const wchar_t* ext : {L"", L".exe", L".com"}) {
      if (has_extension != (*ext == L'\0')) continue;
      std::wstring candidate = folder + name + ext;
      if (is_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

// One argument by the rules that CommandLineToArgvW and the C runtime read.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args,
                          bool verbatim) {
  std::wstring line;
  // The program name ends at its closing quote; it cannot hold one itself.
  if (program.find_first_of(L" \t") != std::wstring::npos) {
    line = L'"' + program + L'"';
  } else {
    line = program;
  }
  for (const auto& arg : args) {
    line += L' ';
    if (verbatim) {
      line += widen(arg);
    } else {
      append_quoted(line, widen(arg));
    }
  }
  return line;
}

struct Started {
  Handle process;
  DWORD pid = 0;
};

bool set_job_limits(HANDLE job, DWORD limits) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags = limits;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof(info));
}

// A program that asks to leave the job (to start a service of its own) is
// let go: without this its start would fail.
constexpr DWORD kTreeLimits = JOB_OBJECT_LIMIT_BREAKAWAY_OK;

// A job for a child with a time limit: it holds the child and every process
// the child starts, so that the whole tree can be ended at the limit, and
// ends with Parvo (kill on close) while the child is watched. Empty when the
// system gives none; then the child alone is ended.
Handle tree_job() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (job && !set_job_limits(job.get(), kTreeLimits | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE)) {
    job.reset();
  }
  return job;
}

// Starts the child; `inherit` are the only handles it receives (its standard
// handles), so that children started at the same time on other threads never
// hold each other's pipes open. With a job, the child is in it before it
// runs its first instruction.
std::expected<Started, DWORD> start(const ChildSpec& spec, std::array<HANDLE, 3>* std_handles,
                                    HANDLE job = nullptr) {
  const auto application = resolve_program(spec);
  if (!application) return std::unexpected(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::wstring line = command_line(*application, spec.args, spec.verbatim_args);
  std::wstring env;
  DWORD flags = spec.flags | EXTENDED_STARTUPINFO_PRESENT;
  if (job) flags |= CREATE_SUSPENDED;
  if (!spec.env.empty()) {
    env = environment_block(spec);
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }
  // Never Parvo's own working folder (wherever it was started from): the
  // command interpreter looks there first for every program a script or a
  // shim names, and npm and Python read settings and modules from it.
  const std::wstring cwd = spec.cwd ? widen(*spec.cwd) : system_folder(GetSystemDirectoryW);

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof(info);
  std::vector<char> attributes;
  if (std_handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.resize(size);
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size)) {
      return std::unexpected(GetLastError());
    }
    if (!UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   std_handles->data(), sizeof(HANDLE) * std_handles->size(),
                                   nullptr, nullptr)) {
      const DWORD error = GetLastError();
      DeleteProcThreadAttributeList(info.lpAttributeList);
      return std::unexpected(error);
    }
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = (*std_handles)[0];
    info.StartupInfo.hStdOutput = (*std_handles)[1];
    info.StartupInfo.hStdError = (*std_handles)[2];
  }
  PROCESS_INFORMATION pi{};
  const BOOL ok =
      CreateProcessW(application->c_str(), line.data(), nullptr, nullptr,
                     std_handles ? TRUE : FALSE, flags, env.empty() ? nullptr : env.data(),
                     cwd.empty() ? nullptr : cwd.c_str(), &info.StartupInfo, &pi);
  const DWORD error = GetLastError();
  if (info.lpAttributeList) DeleteProcThreadAttributeList(info.lpAttributeList);
  if (!ok) return std::unexpected(error);
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  if (job) {
    // A child that cannot join (a system without nested jobs) runs alone.
    AssignProcessToJobObject(job, process.get());
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
      const DWORD resume_error = GetLastError();
      TerminateProcess(process.get(), 1);
      return std::unexpected(resume_error);
    }
  }
  return Started{std::move(process), pi.dwProcessId};
}

// One end of an output pipe, read with overlapped calls so that both streams
// and the child can be waited for together on this thread.
class PipeReader {
 public:
  explicit PipeReader(std::size_t keep) : keep_(keep) {}

  // Creates the pipe; `child_end` receives the inheritable write end.
  bool open(Handle& child_end) {
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\parvo-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(counter++);
    read_ = Handle(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
    if (!read_) return false;
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    child_end = Handle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!child_end) return false;
    event_ = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return static_cast<bool>(event_);
  }

  bool done() const { return done_; }
  HANDLE event() const { return event_.get(); }

  // Starts reads until one is pending; data that is ready is taken at once.
  void pump() {
    while (!done_ && !pending_) {
      ResetEvent(event_.get());
      overlapped_ = OVERLAPPED{};
      overlapped_.hEvent = event_.get();
      DWORD n = 0;
      if (ReadFile(read_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), &n,
                   &overlapped_)) {
        take(n);
      } else if (GetLastError() == ERROR_IO_PENDING) {
        pending_ = true;
      } else {
        done_ = true;  // broken pipe: the writers are gone
      }
    }
  }

  // Called when the event is set.
  void complete() {
    if (!pending_) return;
    DWORD n = 0;
    pending_ = false;
    if (GetOverlappedResult(read_.get(), &overlapped_, &n, FALSE)) {
      take(n);
    } else {
      done_ = true;
    }
    pump();
  }

  // Gives up on a pipe that a grandchild still holds open.
  void abandon() {
    if (pending_) {
      CancelIoEx(read_.get(), &overlapped_);
      DWORD n = 0;
      if (GetOverlappedResult(read_.get(), &overlapped_, &n, TRUE)) take(n);
      pending_ = false;
    }
    done_ = true;
  }

  std::string take_text() { return std::move(text_); }

 private:
  void take(DWORD n) {
    const std::size_t room = keep_ - std::min(keep_, text_.size());
    text_.append(buffer_.data(), std::min<std::size_t>(room, n));
  }

  std::size_t keep_;

  Handle read_, event_;
  OVERLAPPED overlapped_{};
  std::array<char, 8192> buffer_{};
  std::string text_;
  bool pending_ = false;
  bool done_ = false;
};

// How long the output is still read after the child has ended, for pipes
// that a process it started keeps open.
constexpr DWORD kDrainAfterExitMs = 1000;

}  // namespace

std::expected<ChildOutput, RunFailure> run_captured(const ChildSpec& spec,
                                                    std::chrono::milliseconds limit) {
  PipeReader out(spec.output_limit), err(spec.output_limit);
  Handle out_child, err_child;
  if (!out.open(out_child) || !err.open(err_child)) {
    return std::unexpected(RunFailure(RunFailure::failed, error_text(GetLastError())));
  }
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr));
  if (!input) return std::unexpected(RunFailure(RunFailure::failed, error_text(GetLastError())));
  std::array<HANDLE, 3> handles{input.get(), out_child.get(), err_child.get()};
  // kNoLimit (or any limit past a year) waits for the child however long.
  const bool limited = limit < std::chrono::hours(24 * 365);
  Handle job = limited ? tree_job() : Handle();
  auto started = start(spec, &handles, job.get());
  // The child holds its own copies now; ours would keep the pipes open.
  input.reset();
  out_child.reset();
  err_child.reset();
  if (!started) {
    return std::unexpected(RunFailure(RunFailure::failed, error_text(started.error())));
  }
  HANDLE process = started->process.get();
  // Ends the child and all it started.
  auto end_tree = [&] {
    if (job) TerminateJobObject(job.get(), 1);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
  };

  const auto deadline =
      std::chrono::steady_clock::now() + (limited ? limit : std::chrono::hours(0));
  std::optional<std::chrono::steady_clock::time_point> drain_until;
  bool exited = false;
  out.pump();
  err.pump();
  while (!exited || !out.done() || !err.done()) {
    const auto now = std::chrono::steady_clock::now();
    if (!exited && limited && now >= deadline) {
      end_tree();
      out.abandon();
      err.abandon();
      return std::unexpected(RunFailure::timed_out);
    }
    if (exited && !drain_until) drain_until = now + std::chrono::milliseconds(kDrainAfterExitMs);
    if (drain_until && now >= *drain_until) {
      out.abandon();
      err.abandon();
      break;
    }
    // One wait for the child and both streams; a null reader is the child.
    std::vector<HANDLE> waits;
    std::vector<PipeReader*> readers;
    if (!exited) {
      waits.push_back(process);
      readers.push_back(nullptr);
    }
    for (PipeReader* r : {&out, &err}) {
      if (!r->done()) {
        waits.push_back(r->event());
        readers.push_back(r);
      }
    }
    if (waits.empty()) break;
    DWORD wait_ms = INFINITE;
    if (drain_until || limited) {
      const auto until = drain_until ? *drain_until : deadline;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
      wait_ms = static_cast<DWORD>(std::clamp<long long>(left + 1, 1, 0x7FFFFFFF));
    }
    const DWORD r =
        WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, wait_ms);
    if (r == WAIT_FAILED) {
      if (!exited) end_tree();
      out.abandon();
      err.abandon();
      return std::unexpected(RunFailure::failed);
    }
    if (r == WAIT_TIMEOUT) continue;
    const std::size_t index = r - WAIT_OBJECT_0;
    if (index >= waits.size()) continue;
    if (readers[index] == nullptr) {
      exited = true;
      // What a child that ended on its own started is left running.
      if (job) set_job_limits(job.get(), kTreeLimits);
    } else {
      readers[index]->complete();
    }
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return std::unexpected(RunFailure::failed);
  return ChildOutput{static_cast<int>(code), out.take_text(), err.take_text()};
}

std::uint32_t current_process_id() {
  return GetCurrentProcessId();
}

bool process_running(std::uint32_t pid) {
  if (pid == 0) return false;
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  // Another user's process may not be opened, yet it is there.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

std::expected<std::uint32_t, std::string> spawn_detached(const ChildSpec& spec) {
  auto started = start(spec, nullptr);
  if (!started) return std::unexpected(error_text(started.error()));
  return static_cast<std::uint32_t>(started->pid);
}

std::expected<HeldProcess, std::string> spawn_held(const ChildSpec& spec) {
  auto started = start(spec, nullptr);
  if (!started) return std::unexpected(error_text(started.error()));
  HeldProcess held;
  held.pid_ = static_cast<std::uint32_t>(started->pid);
  held.handle_ = started->process.release();
  held.held_ = true;
  return held;
}

bool HeldProcess::running() {
  return held_ && WaitForSingleObject(static_cast<HANDLE>(handle_), 0) == WAIT_TIMEOUT;
}

void HeldProcess::end() {
  if (!running()) return;
  TerminateProcess(static_cast<HANDLE>(handle_), 1);
  WaitForSingleObject(static_cast<HANDLE>(handle_), 5000);
}

void HeldProcess::release() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  held_ = false;
}

std::expected<std::optional<int>, std::string> spawn_watched(const ChildSpec& spec,
                                                             std::chrono::milliseconds limit,
                                                             const std::function<bool()>& ready) {
  auto started = start(spec, nullptr);
  if (!started) return std::unexpected(error_text(started.error()));
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (WaitForSingleObject(started->process.get(), 20) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(started->process.get(), &code);
      return static_cast<int>(code);
    }
    if (ready() || std::chrono::steady_clock::now() >= until) return std::nullopt;
  }
}

}  // namespace parvo::os
