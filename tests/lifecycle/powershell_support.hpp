// Running generated PowerShell with the real PowerShell that
// scripts/install.sh puts in build-tools/ (native build only: Wine has none).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "core/os/os.hpp"

namespace parvo::testing {

inline std::expected<os::ChildOutput, os::RunFailure> pwsh(const std::vector<std::string>& args) {
  os::ChildSpec spec;
  spec.program = PARVO_PWSH;
  spec.args = {"-NoProfile", "-NonInteractive"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env.emplace_back("PATH", os::get_env("PATH").value_or("") + ":" + PARVO_DOTNET_DIR);
  return os::run_captured(spec, std::chrono::seconds(120));
}

// The text between `head` and the next `end` in `text`; empty when `head`
// is missing.
inline std::string text_between(const std::string& text, const std::string& head,
                                const std::string& end) {
  const auto at = text.find(head);
  if (at == std::string::npos) return {};
  const auto from = at + head.size();
  return text.substr(from, text.find(end, from) - from);
}

class PowerShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Wine has no PowerShell; the native build runs these";
#endif
    ASSERT_STRNE(PARVO_PWSH, "") << "PowerShell missing: run scripts/install.sh";
  }
};

}  // namespace parvo::testing
