// Fixture programs under an exact file name ending in ".exe" (or ".EXE"):
// a copy of the fake program, which finds its plan by the name without the
// extension.
#pragma once

#include <filesystem>
#include <string>

#include "support/test_env.hpp"

namespace parvo::testing {

inline std::filesystem::path install_exe(TestEnv& env, const std::filesystem::path& folder,
                                         const std::string& stem, const Json& plan,
                                         const std::string& extension = ".exe") {
  std::filesystem::path p = env.install_fake(stem, plan, folder);
  std::filesystem::path target = folder / (stem + extension);
  if (p != target) std::filesystem::rename(p, target);
  return target;
}

}  // namespace parvo::testing
