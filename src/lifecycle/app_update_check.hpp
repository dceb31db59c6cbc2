// Reading the update manifest and telling whether it offers a newer version.
#pragma once

#include <string>

#include "core/records.hpp"
#include "core/result.hpp"

namespace parvo {

// How long the manifest download may take, curl included.
inline constexpr int kUpdateCheckLimitSeconds = 12;

// The manifest's address on the update server.
std::string update_manifest_url(const std::string& server);

// check_app_update with its time limit given, so a test can make it short.
Result<UpdateInfo> check_app_update_within(const std::string& current_version, int limit_seconds);

// The manifest text (curl's output) turned into an UpdateInfo.
Result<UpdateInfo> read_update_manifest(const std::string& output,
                                        const std::string& current_version);

}  // namespace parvo
