/*
 * Writes an expected-output file only when PARVO_UPDATE_EXPECTED is exactly "1", and then records
 * a failure so that the rewriting run cannot pass.
 */
#include "support/golden.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/os/os.hpp"

namespace parvo::testing {

void rewrite_golden_if_asked(const std::filesystem::path& file, const std::string& bytes) {
  if (os::get_env("PARVO_UPDATE_EXPECTED").value_or("") != "1") return;
  std::ofstream(file, std::ios::binary) << bytes;
  ADD_FAILURE() << "rewrote " << file.string()
                << " (PARVO_UPDATE_EXPECTED=1): run again without it to check";
}

}  // namespace parvo::testing
