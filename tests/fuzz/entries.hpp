// One entry per reader, shared by the libFuzzer targets and by the replay of
// the kept inputs in the test suite. Each reads the input as its reader would,
// does what the writers do next, and answers a description when a property
// that must hold did not (a crash or a sanitizer report ends the run itself).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parvo::fuzz {

using Finding = std::optional<std::string>;

Finding toml(std::string_view input);
Finding json(std::string_view input);
Finding yaml(std::string_view input);
Finding env(std::string_view input);
Finding arguments(std::string_view input);

// By name ("toml", "json", "yaml", "env", "arguments"); nullptr for others.
using Entry = Finding (*)(std::string_view);
Entry entry(std::string_view reader);

}  // namespace parvo::fuzz
