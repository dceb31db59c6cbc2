// Starting a managed tool: the Claude desktop launch script, the Codex
// desktop Start-menu entry, opening an editor's program, or a console.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/os/os.hpp"

namespace parvo {

// The console command of a command-line tool ("" when it has none).
std::string console_command(std::string_view tool_id);

// "codebuddy --model <id>" from the first model of ~/.codebuddy/models.json,
// else "codebuddy".
std::string codebuddy_launch_command();

// The variables a Claude Code console takes from ~/.claude/settings.json.
std::vector<std::pair<std::string, std::string>> claude_launch_variables();

// The child that runs a console tool: cmd /K in a new console, cleaned environment.
os::ChildSpec console_child(std::string_view tool_id);

}  // namespace parvo
