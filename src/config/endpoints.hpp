// The base URLs Parvo writes: the relay endpoints (built in, or replaced by
// ~/.parvo/relay-override.txt) and the vendors' official API roots.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvo {

// The ordered endpoint list; never empty, the first entry is the default.
std::vector<std::string> relay_endpoints();

// The entry of relay_endpoints() equal to `relay_base` (trimmed, trailing "/"
// ignored on both sides), else the first entry.
std::string resolve_relay_base(const std::optional<std::string>& relay_base);

// The tool's official base URL, or nothing.
std::optional<std::string> official_endpoint(std::string_view tool_id);

// The base URL with every trailing "/" removed, then one trailing "/v1".
std::string anthropic_base_url(std::string_view base_url);

// The override kept for this process, loaded at the first call.
std::optional<std::string> load_relay_override();
// What an override file's text yields.
std::optional<std::string> parse_relay_override(std::string_view text);

// Forgets the loaded override so that the next call reads the file again.
// For tests, which run many profiles in one process.
void reset_relay_override_for_tests();

// The OpenCode configuration schema address written into its file.
std::string opencode_schema_url();

}  // namespace parvo
