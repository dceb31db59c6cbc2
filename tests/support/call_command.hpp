// Runs one command through the command table in this process and waits for
// its answer, as the page would receive it.
#pragma once

#include <string>

#include "core/json.hpp"

namespace parvo::testing {

struct Answer {
  bool ok = false;
  std::string text;  // the compact JSON answer, or the failure text itself

  bool operator==(const Answer&) const = default;
};

Answer call_command(const std::string& name, const std::string& payload_json = "{}");
Answer call_command_bytes(const std::string& name);

}  // namespace parvo::testing
