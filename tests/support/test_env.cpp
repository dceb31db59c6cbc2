/*
 * Gives each test a fresh folder tree for home, local and roaming app data, temp, a bin folder and
 * a Windows folder, and points the matching environment variables at it. Every variable goes
 * through set, which saves the old value so that the destructor can restore it in reverse order
 * before deleting the tree. install_fake puts the fake program beside a ".fake" plan, calls reads
 * the records it leaves, and the destructor reports its ".unplanned" lines.
 */
#include "support/test_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"

namespace fs = std::filesystem;

namespace parvo::testing {
namespace {

#ifdef _WIN32
constexpr const char* kExe = ".exe";
#else
constexpr const char* kExe = "";
#endif

fs::path fresh_root() {
  // The counter separates two roots made within one clock tick, and create_directory returns false
  // for an existing folder, so a clash simply tries the next name.
  static std::atomic<int> counter{0};
  fs::path base = fs::temp_directory_path() / "parvo-tests";
  fs::create_directories(base);
  for (;;) {
    fs::path p =
        base / (std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                std::to_string(counter++));
    if (fs::create_directory(p)) return p;
  }
}

}  // namespace

TestEnv::TestEnv() : root_(fresh_root()) {
  home_ = root_ / "home";
  local_ = home_ / "AppData" / "Local";
  roaming_ = home_ / "AppData" / "Roaming";
  temp_ = local_ / "Temp";
  bin_ = root_ / "bin";
  windows_ = root_ / "Windows";
  for (const auto& d : {home_, local_, roaming_, temp_, bin_, system32()}) {
    fs::create_directories(d);
  }
  set("USERPROFILE", to_utf8(home_));
  set("HOME", to_utf8(home_));
  set("LOCALAPPDATA", to_utf8(local_));
  set("APPDATA", to_utf8(roaming_));
  set("TEMP", to_utf8(temp_));
  set("TMP", to_utf8(temp_));
  set("TMPDIR", to_utf8(temp_));
  set("SystemRoot", to_utf8(windows_));
  set("PATH", to_utf8(bin_));
}

TestEnv::~TestEnv() {
  fail_on_unplanned_calls();
  // Restoring in reverse order means a variable set twice ends up with the value it had before the
  // first set.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      os::set_env(it->first, *it->second);
    } else {
      os::unset_env(it->first);
    }
  }
  std::error_code ec;
  // Errors are collected in ec, so a file still in use does not make the destructor throw.
  fs::remove_all(root_, ec);
}

void TestEnv::set(const std::string& name, const std::optional<std::string>& value) {
  // Each call appends, even for a name already saved, and the reverse restore relies on that.
  saved_.emplace_back(name, os::get_env(name));
  if (value) {
    os::set_env(name, *value);
  } else {
    os::unset_env(name);
  }
}

fs::path TestEnv::program_path(const std::string& name, const fs::path& folder) const {
  // For "cmd" this gives bin_/cmd.exe on Windows and bin_/cmd elsewhere.
  return (folder.empty() ? bin_ : folder) / to_path(name + kExe);
}

fs::path TestEnv::install_unstartable(const std::string& name) {
  const fs::path p = program_path(name);
  std::error_code ec;
  fs::remove(p, ec);
  // The file sits where the program is searched for but holds only text, so starting it fails.
  std::ofstream(p, std::ios::binary) << "not a program\n";
  return p;
}

fs::path TestEnv::install_fake(const std::string& name, const Json& plan, const fs::path& folder,
                               std::source_location where) {
  const fs::path dir = folder.empty() ? bin_ : folder;
  fs::create_directories(dir);
  const fs::path exe = program_path(name, dir);
  // Removed first: the Windows library refuses to overwrite within one drive.
  std::error_code ec;
  fs::remove(exe, ec);
  fs::copy_file(PARVO_FAKE_PROGRAM, exe);
  std::ofstream(dir / to_path(name + ".fake"), std::ios::binary) << plan.dump();
  // Where the fake keeps its records: its own path without the extension.
  fs::path base = exe;
  // For example, bin_/cmd.exe gives the base bin_/cmd, which fail_on_unplanned_calls extends to
  // cmd.unplanned.
  base.replace_extension();
  const std::string at =
      to_utf8(to_path(where.file_name()).filename()) + ":" + std::to_string(where.line());
  auto known =
      std::find_if(fakes_.begin(), fakes_.end(), [&](const Fake& f) { return f.base == base; });
  // Installing the same fake again keeps a single entry and only updates where it was planned, so
  // its unplanned calls are reported once.
  if (known == fakes_.end()) {
    fakes_.push_back({base, at});
  } else {
    known->installed_at = at;
  }
  return exe;
}

void TestEnv::fail_on_unplanned_calls() const {
  for (const auto& fake : fakes_) {
    std::istringstream lines(read_bytes(fs::path(fake.base).concat(".unplanned")));
    for (std::string line; std::getline(lines, line);) {
      // A line that is not JSON is reported as its raw text.
      const Json call = Json::parse(line, nullptr, false);
      const Json args = call.is_object() ? call.value("args", Json()) : Json(line);
      ADD_FAILURE() << "fake " << to_utf8(fake.base.filename())
                    << " got an unexpected call: " << args.dump() << " (planned at "
                    << fake.installed_at << ": "
                    << read_bytes(fs::path(fake.base).concat(".fake")).substr(0, 200) << ")";
    }
  }
}

std::vector<Json> TestEnv::calls(const std::string& name, const fs::path& folder) const {
  std::ifstream in((folder.empty() ? bin_ : folder) / to_path(name + ".calls"), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Whole records only: a line without its line feed is still being written.
  const std::string all = text.str();
  std::vector<Json> out;
  // For example, "a\nb" yields only the record "a"; empty lines are skipped.
  for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
    if (end > at) out.push_back(Json::parse(all.substr(at, end - at)));
  }
  return out;
}

fs::path TestEnv::write(const fs::path& relative, const std::string& bytes) const {
  fs::path p = home_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  std::error_code ec;
  // Dated a minute in the past, so any later write shows a newer time. A failure to set the time
  // is ignored.
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(1), ec);
  return p;
}

bool file_rights_are_kept() {
#ifdef _WIN32
  // Wine's own system library names its version; Windows' has no such entry.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
#else
  return true;
#endif
}

// A file that is missing or unreadable gives an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace parvo::testing
