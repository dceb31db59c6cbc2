// The link opener: URLs the page (or its click script) may hand to the
// system's default handler.
#pragma once

#include <functional>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace parvo::host {

using OpenFn = std::function<Result<void>(std::string_view)>;

// True for http://, https://, mailto: and tel: URLs only.
bool opener_allows(std::string_view url);

// `plugin:opener|open_url` with {"url": text}: checks the scheme, then opens.
Result<Json> open_url_op(const Json& args, const OpenFn& open);

}  // namespace parvo::host
