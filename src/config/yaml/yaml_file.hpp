// The YAML mapping file: other keys keep their order and their values, and a
// string stays a string when written back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "core/result.hpp"

namespace parvo {

// The file's top-level mapping; a missing, empty or blank file is an empty
// mapping. "解析 YAML 失败 ({}): {}" (also for several documents) or
// "YAML 顶层必须是映射: {}" otherwise.
Result<YAML::Node> read_yaml_mapping(const std::filesystem::path& path);
// The same for text; `shown` names the file in messages.
Result<YAML::Node> parse_yaml_text(std::string_view text, const std::string& shown);
// The mapping in a file's text (nothing: no file); `path` names the file in
// the error texts.
Result<YAML::Node> parse_yaml_mapping(const std::optional<std::string>& text,
                                      const std::filesystem::path& path);

// Stores `value` as a string under `key`: an existing key keeps its place,
// a new one goes last.
void set_yaml_string(YAML::Node& mapping, const std::string& key, const std::string& value);

// Block-style text with a final line feed, once it has read back to the same
// mapping; "序列化失败: {}" otherwise.
Result<std::string> yaml_text(const YAML::Node& mapping);

// The file's text (nothing: no file) with each top-level key set to its
// string as set_yaml_string does. Each owned value is replaced where it
// stands (a missing key is added) and every other byte stays, comments and
// layout included; a key written in a form the editor does not know has its
// entry written anew on its lines. Only where that does not read back as
// meant (an anchored value over several lines that others alias) is the
// whole mapping written anew (yaml_text), keeping the comments at its head
// and the file's line ends. Errors as parse_yaml_mapping and yaml_text give
// them; a key to set that the file names twice is refused.
Result<std::string> set_yaml_strings(
    const std::optional<std::string>& text, const std::filesystem::path& path,
    const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace parvo
