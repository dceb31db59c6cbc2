// Every kept fuzz input (the seeds and each input that once failed) goes
// through its reader's entry again; the sanitizer build runs the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fuzz/entries.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;

namespace parvo::fuzz {
namespace {

class Replay : public ::testing::TestWithParam<const char*> {};

TEST_P(Replay, KeptInputsHoldUp) {
  parvo::testing::TestEnv env;  // the .env entry writes under TEMP
  const fs::path folder = fs::path(PARVO_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / GetParam();
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file()) inputs.push_back(e.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << folder;
  const Entry run = entry(GetParam());
  ASSERT_NE(run, nullptr);
  for (const auto& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Finding finding = run(bytes);
    EXPECT_EQ(finding, std::nullopt) << input.filename();
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, Replay,
                         ::testing::Values("toml", "json", "yaml", "env", "arguments"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace parvo::fuzz
