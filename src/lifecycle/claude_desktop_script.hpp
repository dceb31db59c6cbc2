// PowerShell texts around the pinned Claude desktop build: the guard that
// refuses to go on while Claude desktop runs, and the launch script.
#pragma once

#include <string>
#include <string_view>

namespace parvo {

inline constexpr std::string_view kGuardMarker = "@CLAUDE_DESKTOP_PROCESS_GUARD@";

// Defines Assert-ClaudeDesktopStopped; begins and ends with a line feed.
std::string claude_desktop_guard();

// The launch script with the guard in place of its marker line.
std::string claude_desktop_launch_script();

// Replaces every occurrence of `marker` in `text` by `value`.
std::string replace_all(std::string text, std::string_view marker, std::string_view value);

}  // namespace parvo
