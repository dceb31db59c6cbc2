#include "lifecycle/repair_backup.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/os/os.hpp"
#include "core/process.hpp"

namespace parvo {
namespace {

// A backup larger than this is no longer read back whole.
constexpr std::uintmax_t kBackupReadLimit = 64 * 1024 * 1024;

}  // namespace

Result<void> append_repair_backup(std::string_view name, std::string_view value) {
  // One line per value: a line break inside it would not read back as it was.
  if (value.find_first_of("\r\n") != std::string_view::npos) return fail("值中含有换行");
  auto home = home_dir();
  if (!home) return fail(home.error());
  const std::filesystem::path folder = *home / ".parvo";
  const std::filesystem::path file = folder / "repair-backup.txt";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string line = "[env] " + std::string(name) + "=" + std::string(value) + "\n";
  // A file left without its final line break would join the line to the last.
  auto before = os::read_regular_file(file, kBackupReadLimit);
  const bool joins = before && !before->empty() && !before->ends_with('\n');
  if (auto appended = os::append_private_file(file, joins ? "\n" + line : line); !appended) {
    return fail(appended.error());
  }
  auto back = os::read_regular_file(file, kBackupReadLimit);
  if (!back || !back->ends_with(line) ||
      (back->size() > line.size() && (*back)[back->size() - line.size() - 1] != '\n')) {
    return fail("备份读回与原值不符");
  }
  return {};
}

}  // namespace parvo
