// The self-update batch script: download the installer, check its size and
// signature, stop the application and start the installer.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "lifecycle/update_settings.hpp"

namespace parvo {

// The script text (UTF-8, CRLF lines), or "非法的更新下载地址" / "非法的版本号"
// when the URL or version could change what the script does. The installer
// it downloads must be newer than `running_version`.
Result<std::string> app_update_script(const std::string& running_version,
                                      const std::string& version, const std::string& url,
                                      std::uint64_t size, const UpdateSettings& settings);

}  // namespace parvo
