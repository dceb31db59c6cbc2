// The engine's data and cache folders, kept to the user alone.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace parvo::host {

// Creates `folder` when missing (owner-only, parents as the system makes
// them) and takes the group's and others' rights off it and off everything
// under it: folders end 0700, files 0600 at most. Links are not followed.
// The engine makes its files with the process's default rights; inside a
// folder that only the user may enter they stay out of other users' reach,
// and the next start mends them.
Result<void> make_owner_only(const std::filesystem::path& folder);

}  // namespace parvo::host
