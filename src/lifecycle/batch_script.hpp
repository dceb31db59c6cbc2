// Generated batch scripts: the shared preamble and frame, GBK files in the
// temporary folder, and starting them in a new console window.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/os/os.hpp"
#include "core/result.hpp"

namespace parvo {

inline constexpr std::string_view kCrlf = "\r\n";
inline constexpr std::string_view kBanner = "echo ============================================";

// Restores SystemRoot and puts the Windows folders first on PATH (3 lines).
std::string batch_preamble();

// The generic frame around a caller's body (whose lines end in CRLF).
std::string batch_script_text(std::string_view title, std::string_view body);

// The closing lines shared by every frame, from the blank echo to "pause".
std::string batch_closing();

// "parvo_" + name + extension in the system's temporary folder.
std::filesystem::path script_file(std::string_view name, std::string_view extension);

// How a script is started: cmd /D /S /C ""<path>"" in a new console with the
// safe PATH. /S with the path quoted inside the outer quotes keeps every
// character of the folder ("&", "(", "^" ...) part of the file name.
os::ChildSpec console_script_spec(const std::filesystem::path& path);

// Starts the script as console_script_spec says, not waited for.
Result<void> start_console_script(const std::filesystem::path& path);

// Frames the body, writes it GBK-encoded as parvo_<name>.bat and starts it.
Result<bool> run_batch_script(std::string_view name, std::string_view title, std::string_view body);

}  // namespace parvo
