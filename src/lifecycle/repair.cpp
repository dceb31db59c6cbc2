#include "lifecycle/repair.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/config_paths.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_text.hpp"
#include "lifecycle/diagnosis.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/override_env_vars.hpp"
#include "lifecycle/repair_backup.hpp"
#include "lifecycle/runtime_setup.hpp"
#include "lifecycle/user_env_value.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

constexpr std::string_view kUnknownIssue = "未知的修复项";

// Only the names of the override table ever reach reg.exe.
Result<bool> clear_variable(std::string_view name) {
  if (std::find(OVERRIDE_ENV_VARS.begin(), OVERRIDE_ENV_VARS.end(), name) ==
      OVERRIDE_ENV_VARS.end()) {
    return fail(std::string(kUnknownIssue));
  }
  // A value that the backup could not hold exactly stays where it is.
  auto value = read_user_env_value(name);
  if (!value) return fail("清除失败: " + value.error());
  if (*value) {
    if (auto backed = append_repair_backup(name, **value); !backed) {
      return fail("清除失败: 备份未能原样保存（" + backed.error() + "），为免丢失未清除");
    }
  }
  if (auto cleared = delete_user_env_value(name); !cleared) {
    return fail("清除失败: " + cleared.error());
  }
  return true;
}

// Copies `from` over `to`. The copy goes to a fresh name first and then
// replaces `to`: the Windows build's copy_file refuses to overwrite a file on
// the same drive, and an older copy survives a copy that fails.
Result<void> copy_over(const fs::path& from, const fs::path& to) {
  fs::path tmp = to;
  tmp += ".parvo-tmp";
  std::error_code ec;
  fs::remove(tmp, ec);
  if (!fs::copy_file(from, tmp, ec) && ec) {
    fs::remove(tmp, ec);
    return fail(utf8_lossy(ec.message()));
  }
  if (auto replaced = os::replace_file(tmp, to); !replaced) {
    fs::remove(tmp, ec);
    return fail(utf8_lossy(replaced.error()));
  }
  return {};
}

// Copies the file beside itself as NAME.parvo-bak, then deletes it; a file
// that its tool reads as it is (for example one commented by hand) is kept.
Result<bool> reset_config(std::string_view tool_id) {
  auto path = config_path(tool_id);
  if (!path) return fail(path.error());
  std::error_code ec;
  const auto status = fs::status(*path, ec);
  if (ec || !fs::exists(status)) return true;
  if (auto text = read_text_file(*path); text && !config_issue(tool_id, *path, *text)) return true;
  fs::path backup = *path;
  backup += ".parvo-bak";
  if (auto copied = copy_over(*path, backup); !copied) return fail("备份失败: " + copied.error());
  if (!fs::remove(*path, ec) && ec) return fail("重置失败: " + utf8_lossy(ec.message()));
  return true;
}

}  // namespace

Result<bool> repair_with(const std::string& issue_id, const RuntimeStarter& start_runtime) {
  const std::string_view id = issue_id;
  if (id.starts_with("env:")) return clear_variable(id.substr(4));
  if (id.starts_with("runtime:")) return start_runtime(id.substr(8));
  if (id.starts_with("config:")) return reset_config(id.substr(7));
  return fail(std::string(kUnknownIssue));
}

Result<bool> repair(const std::string& issue_id) {
  return repair_with(issue_id, [](std::string_view id) { return install_runtime(id); });
}

}  // namespace parvo
