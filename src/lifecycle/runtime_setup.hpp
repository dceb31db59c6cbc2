// How a generated script makes sure a runtime (Node.js, Python, Go, Rust) is
// present: its check, its winget package and its mirror install.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "lifecycle/download_settings.hpp"

namespace parvo {

struct RuntimeInstallSpec {
  std::string check_command;  // exits 0 when the runtime is usable
  std::string winget_id;
  std::string path_additions;  // ";"-separated, with %NAME% references
  std::string mirror_command;  // one batch line, parts joined by " && "
  std::string post_setup;      // lines run after the checks; may be empty
  bool mirror_first = false;
};

// The row of node, python, go or rust; nothing for any other id.
std::optional<RuntimeInstallSpec> runtime_install_spec(std::string_view id,
                                                       const DownloadSettings& settings);

// "Node.js", "Python", "Go", "Rust"; nothing for any other id.
std::optional<std::string> runtime_display_name(std::string_view id);

// The check, both install blocks, the warning, post_setup, then `command`
// (without a line end of its own).
std::string runtime_setup_fragment(const RuntimeInstallSpec& spec, std::string_view command);

// The body of the script that only sets up a runtime.
std::string runtime_setup_body(std::string_view name, const RuntimeInstallSpec& spec);

// Starts the runtime setup script: true, "未知运行环境", or the runner's error.
Result<bool> install_runtime(std::string_view id);

}  // namespace parvo
