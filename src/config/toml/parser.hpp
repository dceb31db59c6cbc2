// Reads TOML 1.0 text into a tree that remembers where every part came from.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "config/toml/node.hpp"

namespace parvo::toml::detail {

// The root table, or a description of the first fault ("line 3, column 7: ...").
std::expected<std::unique_ptr<Node>, std::string> parse_tree(std::string_view text);

// Key path as TOML would write it, for messages.
std::string show_path(const std::vector<std::string>& keys, std::size_t count);

}  // namespace parvo::toml::detail
