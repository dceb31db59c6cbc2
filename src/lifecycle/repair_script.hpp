// Repair scripts: reinstall a broken npm tool, from the mirror first and
// from npm's own registry when the tool still does not answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lifecycle/download_settings.hpp"

namespace parvo {

struct RepairRow {
  std::string package;
  std::string command;  // proves the tool works with "--version"
};

std::optional<RepairRow> repair_row(std::string_view tool_id);

std::string repair_body(std::string_view display_name, const RepairRow& row,
                        const DownloadSettings& settings);

}  // namespace parvo
