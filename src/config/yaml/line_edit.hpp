// Setting top-level keys of a YAML file line by line, as a person would in an
// editor: every byte the change does not need keeps its place, comments and
// layout included.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace parvo::yaml {

using StringValues = std::vector<std::pair<std::string, std::string>>;

// `text` with each key of `values` set to its string: the value of an
// existing key replaced where it stands (a comment after it kept), a missing
// key appended at the end. `root` is the text's parsed top-level mapping.
// Nothing when that cannot be done line by line: the mapping is not a block
// mapping at the left edge, or a key's value is not a scalar on its own line
// (a nested value, a block scalar, a quoted text over several lines, an
// anchor, alias or tag). The caller checks that the text reads back as meant.
// How the text ends its lines, by its first line end: "\n" (also for a text
// of one line), "\r\n" or a lone "\r".
std::string_view line_end_of(std::string_view text);

std::optional<std::string> set_top_level_strings(std::string_view text, const YAML::Node& root,
                                                 const StringValues& values);

}  // namespace parvo::yaml
