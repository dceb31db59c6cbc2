// One check for values that reach a command line or a generated script.
#pragma once

#include <string_view>

namespace parvo {

// Characters cmd.exe gives a meaning to, quoted or not.
inline constexpr std::string_view kCmdSpecial = "\"&|<>^%!";
// The same, plus what a single-quoted PowerShell text would end on.
inline constexpr std::string_view kScriptSpecial = "\"&|<>^%!'`$";

// True when `value` holds no control character and none of `refused`.
bool is_shell_safe(std::string_view value, std::string_view refused);

}  // namespace parvo
