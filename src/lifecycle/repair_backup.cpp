#include "lifecycle/repair_backup.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/os/os.hpp"
#include "core/process.hpp"

namespace parvo {

void append_repair_backup(std::string_view name, std::string_view value) {
  auto home = home_dir();
  if (!home) return;
  const std::filesystem::path folder = *home / ".parvo";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string line = "[env] " + std::string(name) + "=" + std::string(value) + "\n";
  (void)os::append_private_file(folder / "repair-backup.txt", line);
}

}  // namespace parvo
