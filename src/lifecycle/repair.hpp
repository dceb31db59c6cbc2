// The fixes that diagnosis offers: "env:NAME", "runtime:ID", "config:TOOL".
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace parvo {

// What starts a runtime's setup script; install_runtime in the command.
using RuntimeStarter = std::function<Result<bool>(std::string_view runtime_id)>;

// `repair` with the runtime setup handed in, so that a caller can keep the
// console from starting.
Result<bool> repair_with(const std::string& issue_id, const RuntimeStarter& start_runtime);

}  // namespace parvo
