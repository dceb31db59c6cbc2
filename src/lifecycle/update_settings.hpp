// The update server and the expected signer of its installers, from the
// "update" section of the settings file.
#pragma once

#include <string>

#include "core/result.hpp"

namespace parvo {

struct UpdateSettings {
  std::string server;  // "https://" and a host, no path, no trailing "/"
  std::string signer;  // Authenticode signer's common name of the installer
};

// Everything of the update lives below this folder of the server.
inline constexpr const char* kUpdateFolder = "/updates/parvo/";

// The built-in settings, parsed and checked once per process; a value that a
// script could not carry safely fails with "更新设置无效: " and its key.
Result<UpdateSettings> update_settings();
Result<UpdateSettings> parse_update_settings(const std::string& settings_json);

}  // namespace parvo
