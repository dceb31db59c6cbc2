// The value of one name in the file that `reg export` writes (UTF-16 with a
// byte-order mark), which keeps every letter where the console's code page
// cannot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parvo {

// The text of `name` (compared without regard to ASCII case) as UTF-8: a
// quoted string with its escapes undone, or hex(1)/hex(2) data (REG_SZ,
// REG_EXPAND_SZ, unexpanded) without its closing NUL. Nothing when the file
// is not UTF-16, the name is missing or its data is of another type.
std::optional<std::string> parse_reg_export_value(std::string_view file, std::string_view name);

}  // namespace parvo
