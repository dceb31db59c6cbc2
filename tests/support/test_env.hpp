// A test's own machine: profile, LOCALAPPDATA, APPDATA, TEMP and a PATH of
// fake programs, all in a fresh temporary folder, restored afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace parvo::testing {

inline constexpr bool kWindows = std::filesystem::path::preferred_separator == '\\';

class TestEnv {
 public:
  TestEnv();
  ~TestEnv();
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& local_app_data() const { return local_; }
  const std::filesystem::path& app_data() const { return roaming_; }
  const std::filesystem::path& temp() const { return temp_; }
  const std::filesystem::path& bin() const { return bin_; }
  // The test's own Windows folder (SystemRoot), empty but for System32. The
  // system folders come first in the PATH of the programs Parvo runs, so a
  // fake on the test PATH stands in for cmd, reg and powershell only while
  // this folder holds no copy of its own. It reaches only code run in the
  // test's own process: Wine sets SystemRoot of every new process to its own
  // Windows folder, so a program the test starts finds the real system ones.
  const std::filesystem::path& windows() const { return windows_; }
  std::filesystem::path system32() const { return windows_ / "System32"; }

  // Sets or removes a variable for the test's lifetime.
  void set(const std::string& name, const std::optional<std::string>& value);

  // Puts the fake program on the test PATH as `name` (".exe" added on
  // Windows), doing what `plan` says (see tests/tools/fake_program.cpp).
  // The plan states the runs the test expects; any other run of the fake
  // fails the test when the TestEnv ends.
  std::filesystem::path install_fake(const std::string& name, const Json& plan = Json::object(),
                                     const std::filesystem::path& folder = {},
                                     std::source_location where = std::source_location::current());

  // Where install_fake puts `name`.
  std::filesystem::path program_path(const std::string& name,
                                     const std::filesystem::path& folder = {}) const;

  // Puts a file under `name` on the test PATH that cannot be started: not
  // executable on POSIX, not a program image on Windows. There it also hides
  // the system's own copy, as cmd, reg and tasklist live in the system folder.
  std::filesystem::path install_unstartable(const std::string& name);

  // The runs of a fake so far, one JSON object each (args, cwd, env).
  std::vector<Json> calls(const std::string& name, const std::filesystem::path& folder = {}) const;

  // Writes a file (parents created) and returns its path. The file looks as
  // a user's file does when Parvo comes to it: last changed a minute ago, not
  // in the middle of another program's rewrite.
  std::filesystem::path write(const std::filesystem::path& relative_to_home,
                              const std::string& bytes) const;

 private:
  void fail_on_unplanned_calls() const;

  std::filesystem::path root_, home_, local_, roaming_, temp_, bin_, windows_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  struct Fake {
    std::filesystem::path base;  // its path without the extension
    std::string installed_at;    // the test's line that planned it last
  };
  std::vector<Fake> fakes_;
};

// False where the system keeps no access rights of its own on files, so that
// os::is_private_file cannot see a restriction: Wine 8 shows rights made up
// from the Unix mode bits (SYSTEM, the user, Everyone) whatever was set, on
// every file system (its server stores no descriptor in extended
// attributes). Decided from the platform alone, never by the file functions
// under test: POSIX keeps mode bits, Windows keeps descriptors, Wine does
// not. Under Wine the rights are checked as built (os_win32_test.cpp).
bool file_rights_are_kept();

// Reads a whole file as bytes; empty when missing.
std::string read_bytes(const std::filesystem::path& path);

}  // namespace parvo::testing
