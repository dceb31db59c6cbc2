/*
 * Loads endpoint settings once from the built-in settings JSON, plus an optional override file in
 * the home directory. From them it derives the relay endpoint list, the chosen relay base and the
 * vendors' official URLs. settings() parses the embedded JSON into a static struct on first call.
 * load_relay_override reads the file once per process under a mutex and caches even an absent
 * result. relay_endpoints puts the override, or else the primary list, ahead of the secondary
 * endpoint.
 */
#include "config/endpoints.hpp"

#include <filesystem>
#include <mutex>

#include "config/text.hpp"
#include "core/json.hpp"
#include "core/process.hpp"
#include "core/utf8_text.hpp"
#include "settings_text.hpp"

namespace parvo {
namespace {

struct EndpointSettings {
  std::vector<std::string> primary;
  std::string secondary;
  std::vector<std::string> blocked_hosts;
  Json official;
  std::string opencode_schema;
};

const EndpointSettings& settings() {
  static const EndpointSettings loaded = [] {
    EndpointSettings s;
    const Json all = Json::parse(kSettingsJson, nullptr, false);
    // Invalid embedded JSON leaves every field empty.
    if (!all.is_object()) return s;
    const Json relay = all.value("relay", Json::object());
    // Non-string entries are skipped.
    for (const auto& e : relay.value("primary", Json::object()).value("endpoints", Json::array())) {
      if (e.is_string()) s.primary.push_back(e.get<std::string>());
    }
    const Json second = relay.value("secondary", Json::object()).value("endpoints", Json::array());
    // Only the first secondary endpoint is kept.
    if (!second.empty() && second[0].is_string()) s.secondary = second[0].get<std::string>();
    for (const auto& h : relay.value("blockedHosts", Json::array())) {
      if (h.is_string() && !h.get<std::string>().empty()) s.blocked_hosts.push_back(h);
    }
    s.official = all.value("official", Json::object());
    s.opencode_schema = all.value("writers", Json::object()).value("opencodeSchema", "");
    return s;
  }();
  return loaded;
}

std::optional<std::string> read_override_file() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  const std::filesystem::path file = *home / ".parvo" / "relay-override.txt";
  auto text = read_text_file(file);
  if (!text) return std::nullopt;
  for (const auto& host : settings().blocked_hosts) {
    // An override file naming any blocked host is deleted and ignored; a failed removal is
    // swallowed through the error code.
    if (text->find(host) != std::string::npos) {
      std::error_code ec;
      std::filesystem::remove(file, ec);
      return std::nullopt;
    }
  }
  return parse_relay_override(*text);
}

// The override of this process: loaded once, kept until exit (or a test's reset).
std::mutex override_mutex;
// The outer optional records whether the file was read; the inner one holds the override, so a
// missing file is not read again.
std::optional<std::optional<std::string>> override_value;

}  // namespace

std::optional<std::string> parse_relay_override(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Only the first line counts; a trailing CR from a CRLF ending is dropped before trimming.
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string_view url = trim_trailing_slashes(trim_space(line));
  if (!url.starts_with("https://") && !url.starts_with("http://")) return std::nullopt;
  // The URL goes into .env files, whose readers take a carriage return for a
  // line end: a control character in it could add a setting of its own.
  if (has_control_chars(url)) return std::nullopt;
  return std::string(url);
}

std::optional<std::string> load_relay_override() {
  std::lock_guard lock(override_mutex);
  if (!override_value) override_value = read_override_file();
  return *override_value;
}

void reset_relay_override_for_tests() {
  std::lock_guard lock(override_mutex);
  override_value.reset();
}

std::vector<std::string> relay_endpoints() {
  const auto& s = settings();
  if (auto over = load_relay_override()) {
    // An override equal to the secondary endpoint is listed once, not twice.
    if (*over == s.secondary) return {*over};
    return {*over, s.secondary};
  }
  std::vector<std::string> list = s.primary;
  list.push_back(s.secondary);
  return list;
}

std::string resolve_relay_base(const std::optional<std::string>& relay_base) {
  const std::vector<std::string> list = relay_endpoints();
  if (relay_base) {
    const std::string_view wanted = trim_trailing_slashes(trim_space(*relay_base));
    for (const auto& entry : list) {
      if (trim_trailing_slashes(entry) == wanted) return entry;
    }
  }
  // An absent or unmatched base falls back to the first entry.
  return list.front();
}

std::optional<std::string> official_endpoint(std::string_view tool_id) {
  const char* vendor = nullptr;
  if (tool_id == "claude") {
    vendor = "anthropic";
  } else if (tool_id == "codex" || tool_id == "codexdesktop") {
    vendor = "openai";
  } else if (tool_id == "gemini") {
    vendor = "google";
  } else if (tool_id == "qwencode") {
    vendor = "dashscope";
  } else {
    return std::nullopt;
  }
  // A missing or non-string vendor entry gives nothing.
  const auto it = settings().official.find(vendor);
  if (it == settings().official.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string anthropic_base_url(std::string_view base_url) {
  std::string_view b = trim_trailing_slashes(base_url);
  // Only one "/v1" is removed: "h/v1/v1/" becomes "h/v1".
  if (b.ends_with("/v1")) b.remove_suffix(3);
  return std::string(b);
}

std::string opencode_schema_url() {
  return settings().opencode_schema;
}

}  // namespace parvo
