// Helpers for the lifecycle tests: waiting for a detached fake to record its
// run, and expected files kept under tests/lifecycle/expected/.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/os/os.hpp"
#include "support/golden.hpp"
#include "support/test_env.hpp"

namespace parvo::testing {

// The runs of `name` once there are at least `count`; gives up after 20 s.
inline std::vector<Json> wait_for_calls(const TestEnv& env, const std::string& name,
                                        std::size_t count = 1) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    auto calls = env.calls(name);
    if (calls.size() >= count || std::chrono::steady_clock::now() > until) return calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// True once `path` exists; false after 60 s.
inline bool wait_for_file(const std::filesystem::path& path) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  while (!std::filesystem::exists(path, ec)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// What a fake cmd was told after its own name: the raw command line on
// Windows (cmd reads it whole), the arguments joined by blanks elsewhere.
inline std::string command_tail(const Json& call) {
  if (call.contains("line")) {
    const std::string line = call["line"];
    std::size_t end = line.starts_with('"') ? line.find('"', 1) + 1 : line.find(' ');
    if (end == std::string::npos || end >= line.size()) return {};
    return line.substr(end + 1);
  }
  std::string out;
  for (const auto& arg : call["args"]) out += (out.empty() ? "" : " ") + arg.get<std::string>();
  return out;
}

// A fake cmd's plan that stands for the script running: started as every
// script is, it leaves the start mark that start_console_script waits for.
inline Json script_cmd(Json plan = Json::object()) {
  plan["args"] = {"/D", "/S", "/C"};
  plan["script_mark"] = true;
  return plan;
}

// Checks that a fake cmd's run started `script` the way every generated
// script is started: the path through the variable that the line names.
inline void expect_script_start(const Json& call, const std::filesystem::path& script) {
  EXPECT_EQ(command_tail(call), "/D /S /C \"\"%PARVO_SCRIPT%\"\"");
  auto u = script.u8string();
  EXPECT_EQ(call["env"].value("PARVO_SCRIPT", ""), std::string(u.begin(), u.end()));
}

inline std::filesystem::path expected_file(const std::string& name) {
  return std::filesystem::path(PARVO_SOURCE_DIR) / "tests" / "lifecycle" / "expected" / name;
}

// Compares bytes with an expected file (rewritten as support/golden.hpp says).
inline void expect_bytes_as_file(const std::string& actual, const std::string& name) {
  const auto path = expected_file(name);
  rewrite_golden_if_asked(path, actual);
  const std::string want = read_bytes(path);
  ASSERT_FALSE(want.empty()) << "missing expected file " << path;
  if (actual == want) return;
  std::size_t at = 0;
  while (at < actual.size() && at < want.size() && actual[at] == want[at]) ++at;
  ADD_FAILURE() << name << " differs from byte " << at << ": got \""
                << actual.substr(at > 40 ? at - 40 : 0, 120) << "\" want \""
                << want.substr(at > 40 ? at - 40 : 0, 120) << "\"";
}

// Bytes in hex, for a fake's "stdout_hex" / "stderr_hex".
inline std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

}  // namespace parvo::testing
