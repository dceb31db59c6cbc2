// The repair backup file ~/.parvo/repair-backup.txt: one line per cleared
// user variable, only ever appended to.
#pragma once

#include <string_view>

namespace parvo {

// Appends "[env] NAME=VALUE\n" with the value as reg.exe showed it, so that a
// cleared key can be set again by hand. The file holds keys in clear, so only
// the user may open it. Failures are dropped: a missing backup never stops
// the clearing.
void append_repair_backup(std::string_view name, std::string_view value);

}  // namespace parvo
