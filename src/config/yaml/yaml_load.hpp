// YAML text from outside. yaml-cpp recurses once per level while it parses,
// so nesting deeper than kMaxNesting is refused before it sees the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "core/result.hpp"

namespace parvo {

// Lone carriage returns end lines as line feeds do. A refusal is Chinese,
// "第 {line} 行第 {column} 列: " first, and never quotes the text.
// The first document (an empty text: a null node), or the parser's message.
Result<YAML::Node> load_yaml(std::string_view text);
// Every document of the text.
Result<std::vector<YAML::Node>> load_yaml_all(std::string_view text);

namespace yaml {
// "第 {line} 行第 {column} 列: ", counted from 1.
std::string at(std::size_t line, std::size_t column);
}  // namespace yaml

}  // namespace parvo
