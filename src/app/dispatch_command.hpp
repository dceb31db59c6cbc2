// The command table: matches a call from the page to its body.
#pragma once

#include <string_view>

#include "core/request.hpp"

namespace parvo {

// Handles the request when its name is one of the 25 commands; answers it
// itself, at once for main-thread commands or later from a task. Returns
// false, without answering, for any other name.
bool dispatch_command(Request& request);

// dispatch_command, with the framework's answer for an unknown name.
void invoke_command(Request request);

}  // namespace parvo
