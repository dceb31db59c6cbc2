// Hermes Agent is configured only through its own command line.
#pragma once

#include <string>

#include "config/tool_writers.hpp"

namespace parvo {

inline constexpr int kHermesLimitSeconds = 30;

// Runs `program config set NAME VALUE` for the four settings in order,
// stopping at the first failure. A .cmd or .bat program runs through the
// command interpreter, so values holding its special characters are refused
// before anything runs.
WriteResult set_hermes_values(const std::string& program, const WriterInput& in,
                              int limit_seconds = kHermesLimitSeconds);

}  // namespace parvo
