// The folder under LOCALAPPDATA where a generated script keeps a downloaded
// program from its check until it has started: only the user may change
// what it holds, and each script makes a fresh folder inside it.
#pragma once

#include <string_view>

#include "core/result.hpp"

namespace parvo {

inline constexpr std::string_view kPrivateDownloads = "parvo-downloads";

// Makes %LOCALAPPDATA%\parvo-downloads (restricting one that is there), as
// the scripts' child processes will see it; "创建下载文件夹失败: " and the reason.
Result<void> make_private_downloads();

}  // namespace parvo
