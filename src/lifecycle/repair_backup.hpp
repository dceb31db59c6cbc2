// The repair backup file ~/.parvo/repair-backup.txt: one line per cleared
// user variable, only ever appended to.
#pragma once

#include <string>
#include <string_view>

namespace parvo {

// The value as the backup keeps it: a key or token (a name holding "KEY" or
// "TOKEN") masked, anything else as it is.
std::string backup_value(std::string_view name, std::string_view value);

// Appends "[env] NAME=VALUE\n", creating the folder and file when missing.
// Failures are dropped: a missing backup never stops the clearing.
void append_repair_backup(std::string_view name, std::string_view value);

}  // namespace parvo
