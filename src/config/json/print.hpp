// JSON values written as text for the tools' files.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace parvo::json {

// One member or element a line, each level indented by `unit` more than
// `indent`, non-ASCII characters as they are, numbers kept as written
// (see number_as_written). Throws std::invalid_argument for a value that
// JSON cannot hold.
void print(const Json& value, std::string& out, std::string_view unit = "  ",
           std::string_view newline = "\n", std::string_view indent = "");

// "序列化失败: {}" for what print() or the editor threw, in words a user
// reads: the library's own English never reaches the page.
std::string serialise_failure(const std::exception& e);

}  // namespace parvo::json
