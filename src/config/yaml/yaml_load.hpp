// YAML text from outside. yaml-cpp recurses once per level while it parses,
// so nesting deeper than kMaxNesting is refused before it sees the text.
#pragma once

#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "core/result.hpp"

namespace parvo {

// The first document (an empty text: a null node), or the parser's message.
Result<YAML::Node> load_yaml(std::string_view text);
// Every document of the text.
Result<std::vector<YAML::Node>> load_yaml_all(std::string_view text);

}  // namespace parvo
