// The PATH a launched tool's console, a script that runs a tool and a
// version probe get.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvo {

// The install folders of the runtimes and tools, then this process's PATH,
// then every other existing folder that detection finds a command-line tool
// in (the catalogue's candidate folders, "*" templates listed), through
// safe_path. Those last come after PATH so that a shim folder (scoop, pnpm,
// WinGet Links) never hides the user's own Node.js or Python.
std::string tool_path();

// The Node.js programs in the install folders that tool_path lists before
// PATH, in its order, as path templates: the first that exists is the one
// every tool's console and script runs.
const std::vector<std::string>& tool_node_templates();

// tool_path with the folder of the program detection found right after the
// system folders, so that what runs by name is the copy that was found.
std::string tool_path_for(const std::optional<std::string>& found_program);

// The search path for running a tool's command, in its console or in a
// script: tool_path_for the program that detection finds for `tool_id`
// (tool_path when it finds none or the tool has no command).
std::string tool_search_path(std::string_view tool_id);

}  // namespace parvo
