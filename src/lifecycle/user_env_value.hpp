// One value under HKCU\Environment, read and removed through reg.exe. reg is
// run directly with separate arguments, so a name never passes through cmd.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace parvo {

// The data of `name` in `reg query ... /v name` output: the text after the
// REG_ type word and its four blanks on the first line that begins with the
// name, blanks of its own kept; nothing when no line carries one.
std::optional<std::string> parse_reg_value(std::string_view output, std::string_view name);

// The value as reg.exe shows it (unexpanded), read in the console's code
// page; nothing when reg cannot be
// run, exits with an error or shows no data. A value shown with "?" or
// U+FFFD (letters the console's code page lacks) is taken from `reg export`
// instead; when that fails too, an error: the value cannot be kept exactly.
Result<std::optional<std::string>> read_user_env_value(std::string_view name);

// Removes the value; reg.exe's error output (or why it could not start) on failure.
Result<void> delete_user_env_value(std::string_view name);

}  // namespace parvo
