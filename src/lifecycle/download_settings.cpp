/*
 * Reads the "downloads" object of the built-in settings JSON into DownloadSettings and refuses any
 * value that generated scripts could not carry. parse_download_settings checks the keys in a fixed
 * order and stops at the first bad one, naming it through invalid. download_settings caches that
 * single result for the whole process, and check_for looks up one file's verification entry in it.
 */
#include "lifecycle/download_settings.hpp"

#include "core/json.hpp"
#include "core/shell_safe.hpp"
#include "settings_text.hpp"

namespace parvo {
namespace {

std::unexpected<std::string> invalid(const std::string& key) {
  return fail("下载设置无效: " + key);
}

// URLs and names go unquoted into batch lines and inside single quotes in
// PowerShell, so blanks and quoting characters are refused.
bool url_ok(const std::string& v) {
  return (v.starts_with("https://") || v.starts_with("http://")) &&
         is_shell_safe(v, std::string(kScriptSpecial) + " ()");
}

// Exactly 64 hex digits in either case; a 63- or 65-character value fails before any character is
// inspected.
bool hex64(const std::string& v) {
  if (v.size() != 64) return false;
  for (char c : v) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

Result<DownloadSettings> parse_download_settings(const std::string& settings_json) {
  // Parses without throwing: malformed text yields a discarded value, which is reported as an
  // invalid "downloads".
  const Json all = Json::parse(settings_json, nullptr, false);
  if (all.is_discarded() || !all.is_object() || !all.contains("downloads") ||
      !all["downloads"].is_object()) {
    return invalid("downloads");
  }
  const Json& d = all["downloads"];
  DownloadSettings s;
  // Writes the string to `out` before checking it. A missing, non-string or unsafe value returns
  // false.
  auto url = [&](const char* key, std::string& out) -> bool {
    if (!d.contains(key) || !d[key].is_string()) return false;
    out = d[key].get<std::string>();
    return url_ok(out);
  };
  struct Field {
    const char* key;
    std::string* out;
  };
  // The order of this list decides which key is named when several are bad.
  for (Field f :
       {Field{"npmMirror", &s.npm_mirror}, Field{"pypiMirror", &s.pypi_mirror},
        Field{"goMirror", &s.go_mirror}, Field{"goModuleProxy", &s.go_module_proxy},
        Field{"rustupMirror", &s.rustup_mirror}, Field{"desktopServer", &s.desktop_server},
        Field{"installerServer", &s.installer_server}}) {
    if (!url(f.key, *f.out)) return invalid(f.key);
  }
  if (!d.contains("picoclawModule") || !d["picoclawModule"].is_string()) {
    return invalid("picoclawModule");
  }
  s.picoclaw_module = d["picoclawModule"].get<std::string>();
  if (!s.picoclaw_module.ends_with("/sipeed/picoclaw") ||
      !is_shell_safe(s.picoclaw_module, std::string(kScriptSpecial) + " ()")) {
    return invalid("picoclawModule");
  }
  // Requires exactly two proxies, each held to the same URL rule as the mirrors.
  if (!d.contains("githubProxies") || !d["githubProxies"].is_array() ||
      d["githubProxies"].size() != 2) {
    return invalid("githubProxies");
  }
  for (const auto& p : d["githubProxies"]) {
    if (!p.is_string() || !url_ok(p.get<std::string>())) return invalid("githubProxies");
    s.github_proxies.push_back(p.get<std::string>());
  }
  if (!d.contains("verify") || !d["verify"].is_object()) return invalid("verify");
  for (const auto& [file, v] : d["verify"].items()) {
    const std::string key = "verify." + file;
    if (!v.is_object()) return invalid(key);
    ArtefactCheck c;
    // Both entries are optional and an empty digest is accepted, but a digest and a signer
    // together are refused. An entry with neither stays the empty check.
    if (v.contains("sha256")) {
      if (!v["sha256"].is_string()) return invalid(key);
      c.sha256 = v["sha256"].get<std::string>();
      if (!c.sha256.empty() && !hex64(c.sha256)) return invalid(key);
    }
    if (v.contains("signer")) {
      if (!v["signer"].is_string()) return invalid(key);
      c.signer = v["signer"].get<std::string>();
      if (!is_shell_safe(c.signer, kScriptSpecial)) return invalid(key);
    }
    if (!c.sha256.empty() && !c.signer.empty()) return invalid(key);
    s.checks[file] = c;
  }
  return s;
}

Result<DownloadSettings> download_settings() {
  // The text is built in, so one parse serves the whole process.
  static const Result<DownloadSettings> parsed = parse_download_settings(kSettingsJson);
  // A failed parse is cached as well, so every later call returns the same error.
  return parsed;
}

ArtefactCheck check_for(const DownloadSettings& settings, const std::string& file) {
  // Returns a copy; a file name without an entry gets the empty check.
  auto it = settings.checks.find(file);
  return it == settings.checks.end() ? ArtefactCheck{} : it->second;
}

}  // namespace parvo
