// A stand-in for the programs Parvo runs by name (reg, cmd, powershell, node,
// the tools themselves). Installed under a name N beside a file N.fake that
// says what to do; each run appends one JSON line to N.calls.
//
// On Windows the record also holds the raw command line ("line").
// N.fake: {"args": ["--version"], "stdout": "...", "stderr": "...", "exit": 0,
//          "sleep_ms": 0, "repeat": 1,
//          "cases": [{"args": ["config", "set"], ...same keys}]}
// "stdout_hex" / "stderr_hex" give the bytes in hex instead (for bytes that
// are not UTF-8, which a JSON text cannot carry).
// A plan states the runs it expects: a case applies when its "args" are the
// first arguments of the run ("args": [] a run without any); the first
// matching case wins, then the top level by its own "args". "any": true lets
// the top level answer every other run, for a test that means any call. A
// run that nothing states was not planned by its test: it is recorded with
// "planned": false, also in N.unplanned (which TestEnv checks, and which a
// test clearing N.calls does not clear), says so on stderr and fails with
// exit 99.
// "pid_file": P writes the run's process id to P first thing; "spawn": Q
// then starts the program Q (no arguments) and goes on without waiting for
// it, as a shim or a launcher starts the real program.
//
// "script_mark": true stands for cmd running the script that PARVO_SCRIPT
// names: it leaves the script's start mark (PARVO_SCRIPT + ".started"), after
// a "hold" or "sleep_ms" when there is one, as a slow console would.
// "script_outcome": T also leaves PARVO_SCRIPT + ".outcome" holding T, as a
// script that reports how its work ended.
//
// "write_arg": N with "file_hex": H writes the bytes H to the file that the
// run's argument N (from 0) names, as reg export writes its file.
// Two plans stand for another program at work on a configuration file:
// "hold": {"path": P, "ms": 300, "ready": R, "release": S} opens P without
// delete sharing (as a scanner or an editor does), creates R once it holds
// P, and lets go after "ms" or as soon as S exists.
// "add_keys": {"path": P, "count": 300, "prefix": "k", "pause_ms": 1} adds
// the keys "k0".."k299" to the JSON object in P one by one, each time
// reading the file and replacing it through a temporary file.
// "rewrite_in_place": {"path": P, "text": T, "pause_ms": 100, "ready": R}
// rewrites P as many programs do: truncates it, creates R, and writes T
// after the pause.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path self_path(const char* argv0) {
#ifdef _WIN32
  (void)argv0;
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return fs::path(std::wstring(buf, n));
#else
  (void)argv0;
  return fs::read_symlink("/proc/self/exe");  // the copy's own path
#endif
}

std::string utf8(const fs::path& p) {
  auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

json environment_json() {
  json env = json::object();
#ifdef _WIN32
  wchar_t* block = GetEnvironmentStringsW();
  for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring entry(p);
    auto eq = entry.find(L'=', 1);
    if (eq == std::wstring::npos) continue;
    env[utf8(fs::path(entry.substr(0, eq)))] = utf8(fs::path(entry.substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
#else
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
#endif
  return env;
}

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> out;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; i < n; ++i) out.push_back(utf8(fs::path(std::wstring(w[i]))));
  LocalFree(w);
#else
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
#endif
  return out;
}

std::string stream_bytes(const json& plan, const char* key) {
  const std::string hex = plan.value(std::string(key) + "_hex", "");
  if (hex.empty()) return plan.value(key, "");
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

fs::path plan_path(const json& value) {
  const std::string text = value.get<std::string>();
  return fs::path(std::u8string(text.begin(), text.end()));
}

// One record, appended whole: a single write under an exclusive lock, so a
// reader or another run of the same fake never sees half of it.
void append_record(const fs::path& file, const std::string& record) {
#ifdef _WIN32
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole{};
  LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
  DWORD written = 0;
  WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(h);
#else
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  flock(fd, LOCK_EX);
  for (std::size_t done = 0; done < record.size();) {
    const ssize_t n = write(fd, record.data() + done, record.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  flock(fd, LOCK_UN);
  close(fd);
#endif
}

void touch(const fs::path& file) {
  std::ofstream(file, std::ios::binary) << "1";
}

int hold(const json& plan) {
  const fs::path file = plan_path(plan.at("path"));
  const fs::path release = plan.contains("release") ? plan_path(plan["release"]) : fs::path();
#ifdef _WIN32
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
#else
  std::ifstream h(file, std::ios::binary);
  if (!h) return 3;
#endif
  touch(plan_path(plan.at("ready")));
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plan.value("ms", 0));
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    if (!release.empty() && fs::exists(release, ec)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
#ifdef _WIN32
  CloseHandle(h);
#endif
  return 0;
}

// Renames `tmp` over `file`. On Windows that fails while a reader has
// `file` open without delete sharing, so it is tried again for a while.
bool replace_with(const fs::path& tmp, const fs::path& file) {
  std::error_code ec;
  for (int tries = 0; tries <= 20000; ++tries) {
    fs::rename(tmp, file, ec);
    if (!ec) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// The object in the file, waiting out the moments in which a writer has
// it open or is between the two steps of its replace.
bool read_object(const fs::path& file, json& out) {
  for (int tries = 0; tries < 20000; ++tries) {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      out = json::parse(text.str(), nullptr, false);
      if (out.is_object()) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

int add_keys(const json& plan) {
  const fs::path file = plan_path(plan.at("path"));
  const int count = plan.value("count", 0);
  const std::string prefix = plan.value("prefix", "k");
  const int pause = plan.value("pause_ms", 1);
  fs::path tmp = file;
  tmp += ".fake-tmp";
  for (int i = 0; i < count; ++i) {
    json object;
    if (!read_object(file, object)) return 3;
    object[prefix + std::to_string(i)] = i;
    std::ofstream(tmp, std::ios::binary | std::ios::trunc) << object.dump(2);
    if (!replace_with(tmp, file)) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
  return 0;
}

int rewrite_in_place(const json& plan) {
  std::ofstream out(plan_path(plan.at("path")), std::ios::binary | std::ios::trunc);
  if (!out) return 3;
  touch(plan_path(plan.at("ready")));
  std::this_thread::sleep_for(std::chrono::milliseconds(plan.value("pause_ms", 100)));
  out << plan.value("text", "");
  out.close();
  return out ? 0 : 4;
}

void write_pid(const fs::path& file) {
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const long pid = ::getpid();
#endif
  // Whole or not at all for a reader that polls for it.
  fs::path tmp = file;
  tmp += ".tmp";
  std::ofstream(tmp, std::ios::binary) << pid;
  (void)replace_with(tmp, file);
}

void leave_script_mark(const json& plan) {
  if (!plan.value("script_mark", false)) return;
#ifdef _WIN32
  const wchar_t* script = _wgetenv(L"PARVO_SCRIPT");
  if (script == nullptr) return;
  const fs::path base(script);
#else
  const char* script = std::getenv("PARVO_SCRIPT");
  if (script == nullptr) return;
  const fs::path base(script);
#endif
  auto beside = [&](const char* tail) {
    fs::path p = base;
    p += tail;
    return p;
  };
  std::ofstream(beside(".started"), std::ios::binary);
  if (plan.contains("script_outcome")) {
    std::ofstream(beside(".outcome"), std::ios::binary)
        << plan["script_outcome"].get<std::string>() << "\r\n";
  }
}

bool spawn(const fs::path& program) {
#ifdef _WIN32
  std::wstring line = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
#else
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  return ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0;
#endif
}

// Whether `entry` states this run: its "args" begin the run's arguments.
bool states(const json& entry, const std::vector<std::string>& args) {
  if (!entry.is_object() || !entry.contains("args") || !entry["args"].is_array()) return false;
  const json& want = entry["args"];
  // None stated: a run without arguments.
  if (want.empty()) return args.empty();
  if (want.size() > args.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != args[i]) return false;
  }
  return true;
}

// Narrows `plan` to what this run does; false when the plan does not
// expect the run.
bool choose(json& plan, const std::vector<std::string>& args) {
  if (plan.contains("cases") && plan["cases"].is_array()) {
    for (const json& c : plan["cases"]) {
      if (!states(c, args)) continue;
      plan = c;
      return true;
    }
  }
  return states(plan, args) || plan.value("any", false);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The planned bytes as they are, without line-end translation.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const fs::path self = self_path(argv[0]);
  fs::path base = self;
  base.replace_extension();
  const std::vector<std::string> args = arguments(argc, argv);

  json plan = json::object();
  std::ifstream in(fs::path(base).concat(".fake"), std::ios::binary);
  if (in) plan = json::parse(in, nullptr, false);
  // No plan at all is no plan for this run either.
  const bool planned = in && plan.is_object() && choose(plan, args);

  json call = {{"args", args}, {"cwd", utf8(fs::current_path())}, {"env", environment_json()}};
#ifdef _WIN32
  // The command line as the program got it, for programs that read it whole.
  call["line"] = utf8(fs::path(std::wstring(GetCommandLineW())));
#endif
  if (!planned) call["planned"] = false;
  const std::string record = call.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  append_record(fs::path(base).concat(".calls"), record);
  if (!planned) {
    append_record(fs::path(base).concat(".unplanned"), record);
    const std::string text = "fake " + utf8(self.filename()) + ": unexpected call: " +
                             json(args).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 99;
  }

  if (plan.contains("pid_file")) write_pid(plan_path(plan["pid_file"]));
  if (plan.contains("spawn") && !spawn(plan_path(plan["spawn"]))) return 5;
  if (plan.contains("hold")) {
    const int held = hold(plan["hold"]);
    leave_script_mark(plan);
    return held;
  }
  if (plan.contains("add_keys")) return add_keys(plan["add_keys"]);
  if (plan.contains("rewrite_in_place")) return rewrite_in_place(plan["rewrite_in_place"]);
  if (plan.contains("write_arg")) {
    const std::size_t at = plan["write_arg"].get<std::size_t>();
    if (at >= args.size()) return 5;
    std::ofstream(plan_path(args[at]), std::ios::binary) << stream_bytes(plan, "file");
  }
  if (int ms = plan.value("sleep_ms", 0); ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  leave_script_mark(plan);
  const int repeat = plan.value("repeat", 1);
  const std::string out = stream_bytes(plan, "stdout");
  const std::string err = stream_bytes(plan, "stderr");
  for (int i = 0; i < repeat; ++i) std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  return plan.value("exit", 0);
}
