/*
 * Decides whether configuration text points at the relay or at an official vendor by searching it
 * for known host names. endpoint_hosts collects hosts from the relay endpoint URLs, the settings'
 * CDN host and four tools' official endpoints. classify_config_text tests the relay list before
 * the official list, so a text naming both counts as relay.
 */
#include "config/endpoint_kind.hpp"

#include "config/endpoints.hpp"
#include "core/json.hpp"
#include "settings_text.hpp"

namespace parvo {
namespace {

void add_host(std::vector<std::string>& hosts, std::string_view url) {
  const std::string_view host = url_host(url);
  // Empty hosts are skipped, since an empty needle would match every text.
  if (!host.empty()) hosts.emplace_back(host);
}

bool names_any(std::string_view text, const std::vector<std::string>& hosts) {
  for (const auto& h : hosts) {
    if (text.find(h) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string_view url_host(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return url;
  const std::string_view rest = url.substr(scheme + 3);
  return rest.substr(0, rest.find('/'));
}

std::string relay_cdn_host() {
  static const std::string host = [] {
    // With exceptions off, an invalid settings text becomes a discarded value, and the CDN host is
    // empty.
    const Json all = Json::parse(kSettingsJson, nullptr, false);
    if (!all.is_object()) return std::string();
    const Json relay = all.value("relay", Json::object());
    if (!relay.is_object()) return std::string();
    const auto it = relay.find("cdnHost");
    return it != relay.end() && it->is_string() ? it->get<std::string>() : std::string();
  }();
  return host;
}

EndpointHosts endpoint_hosts(const std::vector<std::string>& relay_endpoints) {
  EndpointHosts hosts;
  for (const auto& e : relay_endpoints) add_host(hosts.relay, e);
  if (const std::string cdn = relay_cdn_host(); !cdn.empty()) hosts.relay.push_back(cdn);
  // One tool per vendor: Anthropic, OpenAI, Google, DashScope.
  for (const char* tool : {"claude", "codex", "gemini", "qwencode"}) {
    if (auto base = official_endpoint(tool)) add_host(hosts.official, *base);
  }
  return hosts;
}

EndpointKind classify_config_text(std::string_view text, const EndpointHosts& hosts) {
  if (names_any(text, hosts.relay)) return EndpointKind::relay;
  if (names_any(text, hosts.official)) return EndpointKind::official;
  return EndpointKind::none;
}

}  // namespace parvo
