// The link opener: URLs the page (or its click script) may hand to the
// system's default handler.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace parvo::host {

using OpenFn = std::function<Result<void>(std::string_view)>;

// True when `url` matches one of the scope patterns, in which "*" stands for
// any run of characters ("https://*").
bool opener_allows(const std::vector<std::string_view>& scopes, std::string_view url);

// `plugin:opener|open_url` with {"url": text}: checks the scopes, then opens.
Result<Json> open_url_op(const Json& args, const std::vector<std::string_view>& scopes,
                         const OpenFn& open);

}  // namespace parvo::host
