// Setting top-level keys of a YAML file line by line, as a person would in an
// editor: every byte the change does not need keeps its place, comments and
// layout included.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace parvo::yaml {

using StringValues = std::vector<std::pair<std::string, std::string>>;

// `text` with each key of `values` set to its string: the value of an
// existing key replaced where it stands, whatever its form (plain, quoted,
// block scalar, on the next line, with an anchor, alias or tag, a nested
// collection), every byte around it kept, comments after it included; a
// missing key added at the end of the mapping (before a "..." that ends the
// document, inside the braces of a flow mapping). An anchor that other keys
// name goes, with its value as written, to the first alias of it. `root` is
// the text's parsed top-level mapping. Nothing when a key is written in a
// form this does not know (a complex key, one with escapes or properties)
// or an anchored value that spans lines would have to move. The caller
// checks that the text reads back as meant.
// The width of the line end at `at`: LF, CR or CRLF, or the NEL, LS and PS
// that YAML readers take for line ends too; 0 where none stands.
std::size_t line_break_width(std::string_view s, std::size_t at);
// How the text ends its lines, by its first line end: "\n" (also for a text
// of one line), "\r\n" or a lone "\r".
std::string_view line_end_of(std::string_view text);

// With Reach::entry, each owned key's whole entry (its key, however written,
// and its value) is written anew on the lines it took, as "key: value":
// for keys the editor does not know, the comments outside the entry stay.
enum class Reach { value, entry };
std::optional<std::string> set_top_level_strings(std::string_view text, const YAML::Node& root,
                                                 const StringValues& values,
                                                 Reach reach = Reach::value);

}  // namespace parvo::yaml
