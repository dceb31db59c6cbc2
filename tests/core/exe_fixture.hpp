// Fixture programs under an exact file name ending in ".exe" (or ".EXE"):
// a copy of the fake program, which finds its plan by the name without the
// extension.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_env.hpp"

namespace parvo::testing {

// A version-check limit for tests whose fakes answer at once: starting a
// program under Wine on a busy machine can take longer than the 4 s the
// program allows. The limit itself is tested with a short one.
inline constexpr int kRoomyLimitSeconds = 60;

inline std::filesystem::path install_exe(TestEnv& env, const std::filesystem::path& folder,
                                         const std::string& stem, const Json& plan,
                                         const std::string& extension = ".exe") {
  std::filesystem::path p = env.install_fake(stem, plan, folder);
  std::filesystem::path target = folder / (stem + extension);
  if (p != target) std::filesystem::rename(p, target);
  return target;
}

// A tool as npm installs it, reached by its probe only through "cmd": on
// Windows a ".cmd" shim on the test PATH, elsewhere a fake without extension.
inline std::filesystem::path install_shim(TestEnv& env, const std::string& name) {
#ifdef _WIN32
  const std::filesystem::path shim = env.bin() / (name + ".cmd");
  std::ofstream(shim, std::ios::binary) << "@echo off\r\n";
  return shim;
#else
  return env.install_fake(name);
#endif
}

}  // namespace parvo::testing
