// Reading JSON text from outside: one value, no comments, nesting limited to
// kMaxNesting, numbers beyond a double kept as infinities rather than refused.
#pragma once

#include <functional>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace parvo {

// The value, or the parser's message ("[json.exception.parse_error.101] ...",
// or "第 1 行第 513 列: 嵌套超过 512 层").
Result<Json> parse_json(std::string_view text);

// The same, handing every number with its source text to `number`, whose
// answer is stored in its place (so a reader can keep the text itself).
using NumberReader = std::function<Json(Json value, std::string_view text)>;
Result<Json> parse_json(std::string_view text, const NumberReader& number);

}  // namespace parvo
