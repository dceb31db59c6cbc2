// Watching processes that a test's child left behind, by the id that the
// fake program's "pid_file" wrote.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace parvo::testing {

// The id in a pid file once it is there, waiting up to `within` for it.
std::optional<std::uint32_t> read_pid(const std::filesystem::path& file,
                                      std::chrono::milliseconds within);

// True once the process has ended (a zombie counts as ended), waiting up to
// `within` for it.
bool process_ends(std::uint32_t pid, std::chrono::milliseconds within);

// Ends a process the test left running.
void end_process(std::uint32_t pid);

}  // namespace parvo::testing
