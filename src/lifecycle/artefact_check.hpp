// The PowerShell statement that verifies a downloaded file before it is run,
// installed or unpacked. It uses neither double quotes nor "%", so it also
// fits inside a double-quoted -Command of a batch line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lifecycle/download_settings.hpp"

namespace parvo {

// `file_expr` is a PowerShell expression for the file's path (a variable such
// as "$dest"). On failure the statement deletes the file, prints one line
// naming `label` and exits with code 1.
std::string artefact_check_statement(std::string_view file_expr, const ArtefactCheck& check,
                                     std::string_view label);

// Refuses an installer whose own version (its version resource) is not newer
// than `running`: an older installer keeps its valid signature, so it is
// checked after the signature and fails the same way.
std::string newer_version_statement(std::string_view file_expr, std::string_view running,
                                    std::string_view label);

// Nothing when the check names a digest or a signer; otherwise the message
// that refuses the download of `file` before it starts, naming the setting.
std::optional<std::string> missing_check_message(const ArtefactCheck& check, std::string_view file);

}  // namespace parvo
