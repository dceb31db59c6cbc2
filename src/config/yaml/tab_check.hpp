// Tabs where the tools' YAML 1.1 reader refuses them. That reader skips only
// blanks between tokens and ends a plain scalar at a tab, so a tab is read
// only inside quotes, comments and the text of a block scalar.
#pragma once

#include <string_view>

#include "core/result.hpp"

namespace parvo::yaml {

// `text` has its line ends as LF or CRLF. A refusal names line and column.
Result<void> check_tabs(std::string_view text);

}  // namespace parvo::yaml
