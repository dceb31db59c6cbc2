// Generated batch scripts: the shared preamble and frame, GBK files in the
// temporary folder, and starting them in a new console window.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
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
// with PARVO_SCRIPT naming the script and `path_value` as PATH (the safe
// PATH when none is given; a script that runs a tool's own command gets the
// tool's search path, as its console would). The path comes in
// through the variable, so cmd expands no "%NAME%" in the folder, and /S
// with the quotes inside the outer ones keeps every character of the folder
// ("&", "(", "^" ...) part of the file name.
os::ChildSpec console_script_spec(const std::filesystem::path& path,
                                  const std::optional<std::string>& path_value = std::nullopt);

// The mark that the script at `script` leaves when it runs.
std::filesystem::path started_mark(const std::filesystem::path& script);

// Starts the script as console_script_spec says and waits until it has left
// its mark or cmd has ended: cmd ending before the mark, whatever its exit
// code, never ran the script and is a failure. Past the limit with cmd
// still running it counts as started; not waited for beyond that.
Result<void> start_console_script(const std::filesystem::path& path,
                                  const std::optional<std::string>& path_value = std::nullopt);

// What a script that reports its outcome leaves beside itself once its work
// is done, before its closing "pause": "parvo_x.bat.outcome" holding "ok" or
// "failed".
inline constexpr std::string_view kOutcomeMark = ".outcome";
std::filesystem::path outcome_mark(const std::filesystem::path& script);

// The body lines that run `command` (one line) and report it: a command that
// cannot be found or that fails prints `failure_line` and leaves "failed",
// otherwise `success_line` is printed and "ok" left. Each line is an echo's
// text.
std::string reported_command(std::string_view command, std::string_view success_line,
                             std::string_view failure_line);

// How a script that reports its outcome ended.
enum class ScriptOutcome { ok, failed, closed, still_running };

// Starts the script as start_console_script does and waits for its outcome:
// what the mark says, "closed" when cmd ended without one (the console was
// closed first), "still_running" past `limit`.
Result<ScriptOutcome> run_console_script_to_outcome(const std::filesystem::path& path,
                                                    const std::string& path_value,
                                                    std::chrono::milliseconds limit);

// One writer and start at a time for the script file at `path`: two actions
// of the same name would replace the file under the other's console and
// share its start mark. Scripts of other names do not wait.
std::unique_lock<std::mutex> hold_script(const std::filesystem::path& path);

// Frames the body and writes it GBK-encoded at `path`; "创建脚本失败: " and
// the reason.
Result<void> write_batch_script(const std::filesystem::path& path, std::string_view title,
                                std::string_view body);

// Frames the body, writes it GBK-encoded as parvo_<name>.bat and starts it.
Result<bool> run_batch_script(std::string_view name, std::string_view title, std::string_view body,
                              const std::optional<std::string>& path_value = std::nullopt);

}  // namespace parvo
