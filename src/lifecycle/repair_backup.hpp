// The repair backup file ~/.parvo/repair-backup.txt: one line per cleared
// user variable, only ever appended to.
#pragma once

#include <string_view>

#include "core/result.hpp"

namespace parvo {

// Appends "[env] NAME=VALUE\n" with the value as read, so that a cleared key
// can be set again by hand, and reads the file back: the answer is a success
// only when its last line gives the value back exactly. The file holds keys
// in clear, so only the user may open it.
Result<void> append_repair_backup(std::string_view name, std::string_view value);

}  // namespace parvo
