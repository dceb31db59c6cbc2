// Masking secrets before the settings are shown to the page.
#pragma once

#include <string>
#include <string_view>

#include "core/json.hpp"

namespace parvo {

// Whether a setting's name marks its value as a secret: one of its words
// (split at "_", "-", "." and case changes) is key, token, secret, password,
// credential, cookie, authorization or header(s): ANTHROPIC_AUTH_TOKEN,
// OPENAI_API_KEY, apiKeyHelper, ANTHROPIC_CUSTOM_HEADERS.
bool is_secret_name(std::string_view name);

// A copy of `value` in which every string under a secret name, at any
// depth, is masked.
Json mask_secrets(const Json& value);

// The trimmed secret as its first six characters, "…" and its last four;
// eight "•" when that would show all of it; empty when blank.
std::string mask_secret(std::string_view secret);

// Removes, at any depth, the secrets that are only their masked form (sent
// back from the page), so that a merge keeps the value the file holds.
void drop_masked_secrets(Json& value);

}  // namespace parvo
