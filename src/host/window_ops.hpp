// The page's window operations (`plugin:window|<op>`) on its own window.
#pragma once

#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "host/window_control.hpp"

namespace parvo::host {

// Runs one operation; the answer is the JSON value the page receives (null
// for operations without a value). The caller has checked the permission.
Result<Json> run_window_op(WindowControl& window, std::string_view op, const Json& args);

}  // namespace parvo::host
