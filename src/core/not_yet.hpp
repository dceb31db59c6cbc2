// Answer of a command whose body is not built yet.
#pragma once

#include <string>

#include "core/result.hpp"

namespace parvo {

inline std::unexpected<std::string> not_yet(const char* command) {
  return fail(std::string("功能尚未实现: ") + command);
}

}  // namespace parvo
