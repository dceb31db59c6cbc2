/*
 * Null-safe readers over a settings JSON value: each returns nullptr or nothing for a missing or
 * mistyped value instead of throwing, so calls chain, as in env_flag(json_member(&settings,
 * "env"), name).
 */
#include "config/claude_env.hpp"

#include "core/utf8_text.hpp"

namespace parvo {

const Json* json_member(const Json* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

std::optional<std::string> json_trimmed_string(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string_view text = trim_space(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> env_string(const Json* env, std::string_view name) {
  return json_trimmed_string(json_member(env, name));
}

bool env_flag(const Json* env, std::string_view name) {
  auto text = env_string(env, name);
  if (!text) return false;
  std::string lower;
  // Only ASCII A–Z are lowered; every other byte passes unchanged, which keeps UTF-8 text intact.
  for (char c : *text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == "1" || lower == "true" || lower == "yes";
}

void remove_env_key(Json& settings, std::string_view name) {
  if (!settings.is_object()) return;
  auto env = settings.find("env");
  if (env == settings.end() || !env->is_object()) return;
  env->erase(std::string(name));
}

}  // namespace parvo
