// The generated PowerShell installer of the four desktop applications:
// resumed download with a progress line, size and integrity checks, then a
// Squirrel update, an MSIX package or the vendor's setup wizard.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "lifecycle/download_settings.hpp"

namespace parvo {

struct DesktopInstallerSpec {
  std::string file;
  std::string label;
  int size_mb = 0;
  bool msix = false;
  int min_build = 0;
  std::string base_url;  // https, ends with "/"
  bool squirrel = false;
  std::string expected_app;  // under LOCALAPPDATA; may be empty
};

bool is_desktop_app(std::string_view tool_id);

std::optional<DesktopInstallerSpec> desktop_installer_spec(std::string_view tool_id,
                                                           const DownloadSettings& settings);

// The installer script text (UTF-8, without the byte-order mark).
std::string desktop_installer_script(std::string_view tool_id, const DesktopInstallerSpec& spec,
                                     const ArtefactCheck& check);

// The batch body that runs the installer written beside the batch file.
std::string desktop_installer_body(std::string_view ps1_name);

// Writes parvo_install_<id>.ps1 and starts it through a batch script.
Result<bool> install_desktop_app(std::string_view tool_id);

}  // namespace parvo
