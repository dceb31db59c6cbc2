// Generated batch scripts: the shared preamble and frame, GBK files in the
// temporary folder, and starting them in a new console window.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/os/os.hpp"
#include "core/result.hpp"

namespace parvo {

inline constexpr std::string_view kCrlf = "\r\n";
inline constexpr std::string_view kBanner = "echo ============================================";

// Names the script's own path, leaves the started mark, restores SystemRoot
// and puts the Windows folders first on PATH (5 lines).
std::string batch_preamble();

// The generic frame around a caller's body (whose lines end in CRLF).
std::string batch_script_text(std::string_view title, std::string_view body);

// The closing lines shared by every frame, from the blank echo to "pause".
std::string batch_closing();

// "parvo_" + name + extension in the system's temporary folder.
std::filesystem::path script_file(std::string_view name, std::string_view extension);

// The variable through which cmd receives the script's path.
inline constexpr std::string_view kScriptVariable = "PARVO_SCRIPT";
// What a running script leaves beside itself: "parvo_x.bat" makes "parvo_x.bat.started".
inline constexpr std::string_view kStartedMark = ".started";

// How a script is started: cmd /D /S /C ""%PARVO_SCRIPT%"" in a new console
// with PARVO_SCRIPT naming the script and the safe PATH. The path comes in
// through the variable, so cmd expands no "%NAME%" in the folder, and /S
// with the quotes inside the outer ones keeps every character of the folder
// ("&", "(", "^" ...) part of the file name.
os::ChildSpec console_script_spec(const std::filesystem::path& path);

// The mark that the script at `script` leaves when it runs.
std::filesystem::path started_mark(const std::filesystem::path& script);

// Starts the script as console_script_spec says and waits until it has left
// its mark or cmd has ended: cmd ending before the mark, whatever its exit
// code, never ran the script and is a failure. Past the limit with cmd
// still running it counts as started; not waited for beyond that.
Result<void> start_console_script(const std::filesystem::path& path);

// One writer and start at a time for the script file at `path`: two actions
// of the same name would replace the file under the other's console and
// share its start mark. Scripts of other names do not wait.
std::unique_lock<std::mutex> hold_script(const std::filesystem::path& path);

// Frames the body, writes it GBK-encoded as parvo_<name>.bat and starts it.
Result<bool> run_batch_script(std::string_view name, std::string_view title, std::string_view body);

}  // namespace parvo
