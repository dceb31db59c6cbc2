// The Claude desktop app in its "3p" mode: a gateway profile of Parvo's own
// in its configuration library, marked as applied.
#pragma once

#include <string>
#include <string_view>

#include "core/json.hpp"

namespace parvo {

inline constexpr const char* kClaudeDesktopProfileName = "Parvo 中转";
inline constexpr const char* kClaudeDesktopLegacyId = "parvo-relay";

// A model id the app accepts: "claude-" and more, optionally behind
// "anthropic/", never with "[1m".
bool is_valid_desktop_model(std::string_view model);

// Whether one entry of the library index stays; `seen` records, across the
// entries, that the profile's entry has been kept (and renamed).
bool keep_meta_entry(Json& entry, std::string_view profile_id, bool& seen);

}  // namespace parvo
