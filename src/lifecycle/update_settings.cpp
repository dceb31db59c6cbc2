#include "lifecycle/update_settings.hpp"

#include "core/json.hpp"
#include "core/shell_safe.hpp"
#include "settings_text.hpp"

namespace parvo {
namespace {

std::unexpected<std::string> invalid(const std::string& key) {
  return fail("更新设置无效: " + key);
}

// Scheme and host only: the installer URL check relies on the folder
// following the host directly.
bool server_ok(const std::string& v) {
  constexpr std::string_view scheme = "https://";
  if (!v.starts_with(scheme) || v.size() == scheme.size()) return false;
  const std::string_view host = std::string_view(v).substr(scheme.size());
  if (host.find_first_of("/?#@\\") != std::string_view::npos) return false;
  return is_shell_safe(v, std::string(kScriptSpecial) + " ()");
}

}  // namespace

Result<UpdateSettings> parse_update_settings(const std::string& settings_json) {
  const Json all = Json::parse(settings_json, nullptr, false);
  if (all.is_discarded() || !all.is_object() || !all.contains("update") ||
      !all["update"].is_object()) {
    return invalid("update");
  }
  const Json& u = all["update"];
  UpdateSettings s;
  if (!u.contains("server") || !u["server"].is_string()) return invalid("server");
  s.server = u["server"].get<std::string>();
  if (!server_ok(s.server)) return invalid("server");
  if (!u.contains("signer") || !u["signer"].is_string()) return invalid("signer");
  s.signer = u["signer"].get<std::string>();
  // The signer goes inside single quotes of a PowerShell text on a batch line.
  if (s.signer.empty() || !is_shell_safe(s.signer, kScriptSpecial)) return invalid("signer");
  return s;
}

Result<UpdateSettings> update_settings() {
  // The text is built in, so one parse serves the whole process.
  static const Result<UpdateSettings> parsed = parse_update_settings(kSettingsJson);
  return parsed;
}

}  // namespace parvo
