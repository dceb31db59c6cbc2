/*
 * Checks for an application update. It reads the update server from the settings, downloads the
 * manifest with curl under a time limit, and parses the JSON into an UpdateInfo: the latest
 * version, optional notes, url and size, and whether that version is newer than the running one.
 */
#include "lifecycle/app_update_check.hpp"

#include <chrono>

#include "core/json.hpp"
#include "core/json_parse.hpp"
#include "core/process.hpp"
#include "core/utf8_text.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/update_settings.hpp"
#include "lifecycle/version_compare.hpp"

namespace parvo {
namespace {

std::uint64_t seconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before the epoch gives 0 instead of wrapping to a huge unsigned value.
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

}  // namespace

std::string update_manifest_url(const std::string& server) {
  return server + kUpdateFolder + "latest.json";
}

Result<UpdateInfo> read_update_manifest(const std::string& output,
                                        const std::string& current_version) {
  const std::string text(trim_space(utf8_lossy(output)));
  auto parsed = parse_json(text);
  // Any text that does not parse, empty output included, gives the same "unavailable" failure.
  if (!parsed) return fail("检查更新失败：更新信息暂不可用，请稍后重试");
  const Json m = std::move(*parsed);
  if (!m.is_object() || !m.contains("version") || !m["version"].is_string() ||
      m["version"].get<std::string>().empty()) {
    return fail("检查更新失败：更新信息缺少版本号");
  }
  UpdateInfo info;
  info.current = current_version;
  info.latest = m["version"].get<std::string>();
  if (m.contains("notes") && m["notes"].is_string()) info.notes = m["notes"].get<std::string>();
  if (m.contains("url") && m["url"].is_string()) info.url = m["url"].get<std::string>();
  // Non-negative integers parse as unsigned; negatives and fractions give 0.
  if (m.contains("size") && m["size"].is_number_unsigned()) {
    info.size = m["size"].get<std::uint64_t>();
  }
  // The comparison is against the running version passed in, so the result does not depend on any
  // stored state.
  info.has_update = version_is_newer(info.latest, current_version);
  return info;
}

Result<UpdateInfo> check_app_update_within(const std::string& current_version, int limit_seconds) {
  auto settings = update_settings();
  if (!settings) return fail(settings.error());
  os::ChildSpec spec;
  spec.program = "curl";
  // The time stamp keeps caches between here and the server from answering.
  spec.args = {
      "-s", "-L", "--max-time", "8",
      update_manifest_url(settings->server) + "?ts=" + std::to_string(seconds_since_epoch())};
  // curl's own --max-time of 8 seconds normally ends the download before the outer limit (12
  // seconds by default) cuts it off.
  spec.flags = os::kNoWindow;
  auto run = run_with_timeout(spec, limit_seconds);
  // curl's exit code is not needed: a failed download prints nothing.
  if (!run) return fail("检查更新失败：连不上更新服务器，请稍后重试");
  // curl's standard output is the manifest. A failed download prints nothing, which then fails to
  // parse above.
  return read_update_manifest(run->out, current_version);
}

Result<UpdateInfo> check_app_update(const std::string& current_version) {
  return check_app_update_within(current_version, kUpdateCheckLimitSeconds);
}

}  // namespace parvo
