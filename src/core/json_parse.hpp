// Reading JSON text from outside: one value, no comments, nesting limited to
// kMaxNesting, numbers beyond a double kept as infinities rather than refused.
#pragma once

#include <functional>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace parvo {

// The value, or where and what is wrong, never the text itself ("第 3 行第
// 7 列: 缺少逗号或右花括号 }", "第 1 行第 513 列: 嵌套超过 512 层").
Result<Json> parse_json(std::string_view text);

// The same, handing every number with its source text to `number`, whose
// answer is stored in its place (so a reader can keep the text itself).
using NumberReader = std::function<Json(Json value, std::string_view text)>;
Result<Json> parse_json(std::string_view text, const NumberReader& number);

}  // namespace parvo
