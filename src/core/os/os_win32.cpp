// Win32 side of the OS layer (the windows build). Every text crosses into the
// system as UTF-16 and comes back as UTF-8.
// winsock2.h before windows.h, the shell headers after it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
// after windows.h
#include <aclapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/os/os.hpp"
#include "core/os/private_file_win32.hpp"
#include "core/process.hpp"

namespace parvo::os {
namespace {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Nothing when the UTF-16 text holds a lone surrogate (not valid Unicode).
std::optional<std::string> narrow_strict(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The system's text for an error code.
std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  std::string text = narrow(message);
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

std::optional<std::wstring> env_wide(const std::wstring& name) {
  DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring value(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(name.c_str(), value.data(), size);
  if (n >= size) return std::nullopt;  // changed between the two calls
  value.resize(n);
  return value;
}

// Environment names compare without letter case, as Windows does.
int compare_names(std::wstring_view a, std::wstring_view b) {
  const int r = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                     static_cast<int>(b.size()), TRUE);
  return r - CSTR_EQUAL;
}

using WideEnv = std::vector<std::pair<std::wstring, std::wstring>>;

// The current block, hidden entries ("=C:=C:\\...") included.
WideEnv current_env_wide() {
  WideEnv out;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return out;
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring_view entry(p);
    const std::size_t eq = entry.find(L'=', 1);
    if (eq == std::wstring_view::npos) continue;
    out.emplace_back(std::wstring(entry.substr(0, eq)), std::wstring(entry.substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
  return out;
}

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

// ShellExecuteW answers its own small codes; most are system error codes.
DWORD shell_error(INT_PTR code) {
  switch (code) {
    case 0:
      return ERROR_OUTOFMEMORY;
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_ASSOCINCOMPLETE:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    default:
      return static_cast<DWORD>(code);
  }
}

// How long the output is still read after the child has ended, for pipes
// that a process it started keeps open.
constexpr DWORD kDrainAfterExitMs = 1000;

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
  auto value = env_wide(widen(name));
  if (!value) return std::nullopt;
  return narrow_strict(*value);
}

void set_env(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}

void unset_env(std::string_view name) {
  SetEnvironmentVariableW(widen(name).c_str(), nullptr);
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : current_env_wide()) {
    if (name.starts_with(L"=")) continue;
    out.emplace_back(narrow(name), narrow(value));
  }
  return out;
}

std::filesystem::path temp_dir() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n > buffer.size()) {
    buffer.resize(n);
    n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  buffer.resize(n);
  while (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) buffer.pop_back();
  return std::filesystem::path(buffer);
}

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

std::expected<std::uint32_t, std::string> spawn_detached(const ChildSpec& spec) {
  auto started = start(spec, nullptr);
  if (!started) return std::unexpected(error_text(started.error()));
  return static_cast<std::uint32_t>(started->pid);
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

std::expected<void, std::string> open_with_default(std::string_view target) {
  const std::wstring wide = widen(target);
  // ShellExecuteW may hand the address to a shell extension, which needs COM
  // on the calling thread; worker threads (the harness page's) have none.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com)) CoUninitialize();
  if (result <= 32) return std::unexpected(error_text(shell_error(result)));
  return {};
}

bool tcp_connect(std::string_view host, std::uint16_t port, std::chrono::milliseconds limit) {
  static std::once_flag started;
  static bool ready = false;
  std::call_once(started, [] {
    WSADATA data;
    ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  if (!ready) return false;

  addrinfoW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfoW* found = nullptr;
  if (GetAddrInfoW(widen(host).c_str(), std::to_wstring(port).c_str(), &hints, &found) != 0) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool connected = false;
  for (addrinfoW* a = found; a != nullptr && !connected; a = a->ai_next) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
      connected = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left > 0) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval tv{static_cast<long>(left / 1000000), static_cast<long>(left % 1000000)};
        if (select(0, nullptr, &writable, &failed, &tv) > 0 && FD_ISSET(s, &writable)) {
          int error = 0;
          int size = sizeof(error);
          getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
          connected = error == 0;
        }
      }
    }
    closesocket(s);
  }
  FreeAddrInfoW(found);
  return connected;
}

std::string utf8_to_gbk(std::string_view utf8) {
  // A character beyond the basic plane has no GBK form; one '?' stands for
  // both halves of its surrogate pair.
  std::wstring wide;
  bool after_high = false;
  for (wchar_t c : widen(utf8)) {
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (!(low && after_high)) wide += (high || low) ? L'?' : c;
    after_high = high;
  }
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    "?", nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, "?",
                      nullptr);
  return out;
}

std::string oem_to_utf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const UINT page = GetOEMCP();
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return std::string(bytes);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(page, 0, bytes.data(), size, wide.data(), n);
  return narrow(wide);
}

std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                        std::uintmax_t limit) {
  const std::wstring name = path.wstring();
  const DWORD attributes = GetFileAttributesW(name.c_str());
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
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return std::unexpected(ReadError{ReadFailure::not_regular, {}});
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    return std::unexpected(ReadError{ReadFailure::failed, error_text(GetLastError())});
  }
  if (static_cast<std::uintmax_t>(size.QuadPart) > limit) {
    return std::unexpected(ReadError{ReadFailure::too_large, {}});
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(size.QuadPart));
  std::array<char, 65536> buffer{};
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return std::unexpected(ReadError{ReadFailure::failed, error_text(GetLastError())});
    }
    if (got == 0) break;
    out.append(buffer.data(), got);
    // It may grow while it is read.
    if (out.size() > limit) return std::unexpected(ReadError{ReadFailure::too_large, {}});
  }
  return out;
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
  Handle file(CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(error_text(GetLastError()));
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &put, nullptr)) {
      return std::unexpected(error_text(GetLastError()));
    }
    bytes.remove_prefix(put);
  }
  if (!FlushFileBuffers(file.get())) return std::unexpected(error_text(GetLastError()));
  return {};
}

namespace {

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
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(error_text(GetLastError()));
  return write_all(file.get(), bytes);
}

std::expected<void, std::string> append_private_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  auto sid = win32::user_sid();
  if (!sid) return std::unexpected(error_text(GetLastError()));
  auto rights = win32::PrivateRights::for_user(std::move(*sid));
  if (!rights) return std::unexpected(error_text(GetLastError()));
  SECURITY_ATTRIBUTES sa{sizeof(sa), rights->descriptor(), FALSE};
  Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA | READ_CONTROL | WRITE_DAC, 0, &sa,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(error_text(GetLastError()));
  // A file that was already there keeps its old rights unless they are set.
  const DWORD set = SetSecurityInfo(file.get(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, rights->dacl(), nullptr);
  if (set != ERROR_SUCCESS) return std::unexpected(error_text(set));
  return write_all(file.get(), bytes);
}

std::expected<bool, std::string> is_private_file(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD got = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, nullptr, nullptr, &sd);
  if (got != ERROR_SUCCESS) return std::unexpected(error_text(got));
  auto sid = win32::user_sid();
  const bool ok = sid && win32::grants_only(sd, sid->data());
  LocalFree(sd);
  return ok;
}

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

// Whether the open file holds exactly `bytes`.
std::expected<bool, DWORD> holds(HANDLE file, const std::string& bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return std::unexpected(GetLastError());
  if (static_cast<std::uint64_t>(size.QuadPart) != bytes.size()) return false;
  std::string got(bytes.size(), '\0');
  std::size_t at = 0;
  while (at < got.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(got.size() - at, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(file, got.data() + at, chunk, &read, nullptr)) {
      return std::unexpected(GetLastError());
    }
    if (read == 0) return false;
    at += read;
  }
  return got == bytes;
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
                      const std::optional<std::string>& expected) {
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
  auto same = holds(old.get(), *expected);
  if (!same) return same.error();
  if (!*same) return kChanged;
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
    const std::optional<std::string>& expected) {
  const std::wstring from = source.wstring();
  const std::wstring to = target.wstring();
  const DWORD error = retried(from, to, [&] { return replace_if_once(from, to, expected); });
  if (error == kChanged) return false;
  if (error != 0) return std::unexpected(error_text(error));
  return true;
}

}  // namespace parvo::os
