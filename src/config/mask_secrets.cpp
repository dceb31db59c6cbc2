/*
 * Decides from a setting's name whether its value is a secret, masks such string values in a copy
 * of a JSON tree, and removes masked values that come back, so that a later merge keeps the secret
 * already stored. is_secret_name splits a name into words and checks each one, ignoring ASCII
 * case, against a fixed list. mask_secret keeps head and tail characters counted as UTF-8 code
 * points, and is_masked recognises only the two shapes mask_secret produces.
 */
#include "config/mask_secrets.hpp"

#include <array>

#include "core/utf8_text.hpp"

namespace parvo {
namespace {

constexpr std::array<std::string_view, 11> kSecretWords = {
    "key",        "apikey",      "token",  "secret",        "password", "passwd",
    "credential", "credentials", "cookie", "authorization", "headers"};
constexpr std::string_view kMaskedShort = "••••••••";
constexpr std::string_view kEllipsis = "…";
constexpr std::size_t kHead = 6;
constexpr std::size_t kTail = 4;

bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

// Only ASCII letters are lowered. "header" is accepted alongside the list, which holds only
// "headers".
bool is_secret_word(std::string word) {
  for (char& c : word) {
    if (is_upper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  if (word == "header") return true;
  for (auto w : kSecretWords) {
    if (w == word) return true;
  }
  return false;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which gives code points:
  // "é" is two bytes but counts as 1.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Example: in "APIKeyHelper", the "K" (a capital after capitals, followed by "e") ends "API", and
// the "H" after "y" ends "Key", which matches. A boundary character starts the next word, while a
// separator is dropped from both words.
bool is_secret_name(std::string_view name) {
  std::size_t from = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    const bool end = i == name.size();
    const bool separator = !end && (name[i] == '_' || name[i] == '-' || name[i] == '.' ||
                                    name[i] == ' ' || name[i] == ':');
    // "apiKey": a capital after a small letter; "APIKey": a capital that
    // starts a small run after capitals.
    const bool boundary = !end && i > from &&
                          ((is_upper(name[i]) && is_lower(name[i - 1])) ||
                           (is_upper(name[i]) && is_upper(name[i - 1]) && i + 1 < name.size() &&
                            is_lower(name[i + 1])));
    if (end || separator || boundary) {
      if (i > from && is_secret_word(std::string(name.substr(from, i - from)))) return true;
      from = boundary ? i : i + 1;
    }
  }
  return false;
}

std::string mask_secret(std::string_view secret) {
  const std::string_view text = trim_space(secret);
  if (text.empty()) return "";
  const std::size_t n = char_count(text);
  // With ten characters or fewer, head and tail together would be the whole.
  if (n <= kHead + kTail) return std::string(kMaskedShort);
  const std::string_view head = utf8_prefix(text, kHead);
  // The byte length of the first n-4 characters is where the tail starts. Example:
  // "sk-abcdefghij1234" has 17 characters, so the result is "sk-abc…1234".
  const std::string_view tail = text.substr(utf8_prefix(text, n - kTail).size());
  return std::string(head) + std::string(kEllipsis) + std::string(tail);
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
      // Only strings are masked. An object or array under a secret name is recursed into, so
      // inside "headers" only entries whose own names are secret get masked.
      out[key] = is_secret_name(key) && item.is_string()
                     ? Json(mask_secret(item.get_ref<const std::string&>()))
                     : mask_secrets(item);
    }
    return out;
  }
  return value;
}

namespace {

// What mask_secret answers, told from a real secret: no key holds "…" or "•".
bool is_masked(std::string_view text) {
  if (text == kMaskedShort) return true;
  const auto at = text.find(kEllipsis);
  if (at == std::string_view::npos) return false;
  return char_count(text.substr(0, at)) == kHead &&
         char_count(text.substr(at + kEllipsis.size())) == kTail;
}

}  // namespace

void drop_masked_secrets(Json& value) {
  if (value.is_array()) {
    for (auto& item : value) drop_masked_secrets(item);
    return;
  }
  if (!value.is_object()) return;
  // erase returns the iterator to the next entry, so the loop advances only when it keeps an
  // entry. A removed key is then missing from the patch, and merge_json leaves the file's value in
  // place.
  for (auto it = value.begin(); it != value.end();) {
    if (is_secret_name(it.key()) && it->is_string() &&
        is_masked(it->get_ref<const std::string&>())) {
      it = value.erase(it);
      continue;
    }
    drop_masked_secrets(*it);
    ++it;
  }
}

}  // namespace parvo
