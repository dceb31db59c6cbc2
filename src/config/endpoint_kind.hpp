// Which endpoint a tool's configuration file points at, judged on its raw
// text: a relay host anywhere in it wins over an official host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parvo {

enum class EndpointKind { none, relay, official };

struct EndpointHosts {
  std::vector<std::string> relay;     // endpoint hosts in list order, then the CDN host
  std::vector<std::string> official;  // Anthropic, OpenAI, Google, DashScope
};

// The text after the first "://" up to the next "/"; the whole text without "://".
std::string_view url_host(std::string_view url);

// The hosts for the given relay endpoints and the settings' CDN and official hosts.
// Empty hosts are left out: they would match every file.
EndpointHosts endpoint_hosts(const std::vector<std::string>& relay_endpoints);

// A case-sensitive substring test over the whole text, comments included.
EndpointKind classify_config_text(std::string_view text, const EndpointHosts& hosts);

// The relay's content-delivery host from the settings; empty when unset.
std::string relay_cdn_host();

}  // namespace parvo
