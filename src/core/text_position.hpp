// Where a byte of a text stands, as an editor shows it: "第 3 行第 7 列",
// the column counted in characters, a line ended by LF, CRLF or a lone CR.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace parvo {

std::string text_position(std::string_view text, std::size_t at);

}  // namespace parvo
