// A stand-in for the programs Parvo runs by name (reg, cmd, powershell, node,
// the tools themselves). Installed under a name N beside a file N.fake that
// says what to do; each run appends one JSON line to N.calls.
//
// On Windows the record also holds the raw command line ("line").
// N.fake: {"stdout": "...", "stderr": "...", "exit": 0, "sleep_ms": 0,
//          "repeat": 1, "cases": [{"args": ["config", "set"], ...same keys}]}
// "stdout_hex" / "stderr_hex" give the bytes in hex instead (for bytes that
// are not UTF-8, which a JSON text cannot carry).
// A case applies when its "args" are the first arguments of the run; the
// first matching case wins, else the top level.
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
    std::error_code ec;
    int tries = 0;
    for (fs::rename(tmp, file, ec); ec; fs::rename(tmp, file, ec)) {
      if (++tries > 20000) return 4;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
  return 0;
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

  json call = {{"args", args}, {"cwd", utf8(fs::current_path())}, {"env", environment_json()}};
#ifdef _WIN32
  // The command line as the program got it, for programs that read it whole.
  call["line"] = utf8(fs::path(std::wstring(GetCommandLineW())));
#endif
  {
    std::ofstream log(fs::path(base).concat(".calls"), std::ios::app | std::ios::binary);
    log << call.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  }

  json plan = json::object();
  std::ifstream in(fs::path(base).concat(".fake"), std::ios::binary);
  if (in) plan = json::parse(in, nullptr, false);
  if (plan.is_discarded()) plan = json::object();
  if (plan.contains("cases")) {
    for (const auto& c : plan["cases"]) {
      const auto& want = c.value("args", json::array());
      bool match = want.size() <= args.size();
      for (std::size_t i = 0; match && i < want.size(); ++i) match = want[i] == args[i];
      if (match) {
        plan = c;
        break;
      }
    }
  }

  if (plan.contains("hold")) return hold(plan["hold"]);
  if (plan.contains("add_keys")) return add_keys(plan["add_keys"]);
  if (plan.contains("write_arg")) {
    const std::size_t at = plan["write_arg"].get<std::size_t>();
    if (at >= args.size()) return 5;
    std::ofstream(plan_path(args[at]), std::ios::binary) << stream_bytes(plan, "file");
  }
  if (int ms = plan.value("sleep_ms", 0); ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  const int repeat = plan.value("repeat", 1);
  const std::string out = stream_bytes(plan, "stdout");
  const std::string err = stream_bytes(plan, "stderr");
  for (int i = 0; i < repeat; ++i) std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  return plan.value("exit", 0);
}
