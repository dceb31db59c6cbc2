// Generated batch scripts: the shared preamble and frame, GBK files in the
// temporary folder, and starting them in a new console window.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

// Writes bytes, replacing any file of that name; the system's error text on failure.
Result<void> write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

// Starts "cmd /C <path>" in a new console with the safe PATH, not waited for.
Result<void> start_console_script(const std::filesystem::path& path);

// A path inside double quotes on a batch line: "%" doubled so cmd keeps it.
std::string batch_quoted_path(const std::filesystem::path& path);

// Frames the body, writes it GBK-encoded as parvo_<name>.bat and starts it.
Result<bool> run_batch_script(std::string_view name, std::string_view title, std::string_view body);

}  // namespace parvo
