#include "config/mask_secrets.hpp"

#include <array>

#include "core/utf8_text.hpp"

namespace parvo {
namespace {

constexpr std::array<std::string_view, 3> kSecretKeys = {"ANTHROPIC_AUTH_TOKEN",
                                                         "ANTHROPIC_API_KEY", "CLAUDE_API_KEY"};
constexpr std::size_t kHead = 6;
constexpr std::size_t kTail = 4;

bool is_secret_key(std::string_view key) {
  for (auto k : kSecretKeys) {
    if (k == key) return true;
  }
  return false;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string mask_secret(std::string_view secret) {
  const std::string_view text = trim_space(secret);
  if (text.empty()) return "";
  const std::size_t n = char_count(text);
  // With ten characters or fewer, head and tail together would be the whole.
  if (n <= kHead + kTail) return "••••••••";
  const std::string_view head = utf8_prefix(text, kHead);
  const std::string_view tail = text.substr(utf8_prefix(text, n - kTail).size());
  return std::string(head) + "…" + std::string(tail);
}

Json mask_secrets(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(mask_secrets(item));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, item] : value.items()) {
      out[key] = is_secret_key(key) && item.is_string()
                     ? Json(mask_secret(item.get_ref<const std::string&>()))
                     : mask_secrets(item);
    }
    return out;
  }
  return value;
}

}  // namespace parvo
