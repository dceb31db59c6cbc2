// A fresh profile for each writer test, with the relay override forgotten.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_commands.hpp"
#include "config/endpoints.hpp"
#include "support/test_env.hpp"

namespace parvo::testing {

inline constexpr const char* kRelay = "https://velmar.example/v1";

class WriterTest : public ::testing::Test {
 protected:
  // The relay override is reset both before and after each test, so a value set by one test is
  // never seen by the next.
  void SetUp() override { reset_relay_override_for_tests(); }
  void TearDown() override { reset_relay_override_for_tests(); }

  // This forwards to apply_tool_profile with test defaults. Route, base and the model list stay
  // empty unless a test passes them.
  Result<bool> apply(const std::string& tool, const std::string& key = "sk-test",
                     const std::string& model = "gpt-5.5",
                     const std::optional<std::string>& route = std::nullopt,
                     const std::optional<std::string>& base = std::nullopt,
                     const std::optional<std::vector<std::string>>& models = std::nullopt) {
    return apply_tool_profile(tool, key, model, route, base, models);
  }
  // Reads the raw bytes, so BOMs and line ends can be compared exactly.
  std::string file(const std::filesystem::path& relative) const {
    return read_bytes(env.home() / relative);
  }
  bool exists(const std::filesystem::path& relative) const {
    return std::filesystem::exists(env.home() / relative);
  }
  // Every file under the profile, for "nothing was written".
  std::vector<std::filesystem::path> files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(env.home())) {
      // Paths are made relative to the home, so tests compare them without the temporary root.
      if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), env.home()));
    }
    // Sorting makes the list independent of directory iteration order.
    std::sort(out.begin(), out.end());
    return out;
  }

  // gtest builds a new fixture for each test, so each test gets its own TestEnv.
  TestEnv env;
};

}  // namespace parvo::testing
