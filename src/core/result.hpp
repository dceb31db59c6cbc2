// A command body's outcome: its value, or one error text shown to the user.
#pragma once

#include <expected>
#include <string>

namespace parvo {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace parvo
