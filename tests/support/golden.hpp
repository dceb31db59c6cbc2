// Files a test compares its output with. PARVO_UPDATE_EXPECTED=1 rewrites
// them, and the test then fails: a run can never pass by writing what it
// compares. The next run, without the variable, judges the new file.
#pragma once

#include <filesystem>
#include <string>

namespace parvo::testing {

// Writes `bytes` to `file` and records a failure when PARVO_UPDATE_EXPECTED=1.
void rewrite_golden_if_asked(const std::filesystem::path& file, const std::string& bytes);

}  // namespace parvo::testing
