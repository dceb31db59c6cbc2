#include "lifecycle/private_downloads.hpp"

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"

namespace parvo {

Result<void> make_private_downloads() {
  // The variable, not the known folder: the script finds the folder through it.
  const auto local = os::get_env("LOCALAPPDATA");
  if (!local || local->empty()) return fail("创建下载文件夹失败: 找不到 LOCALAPPDATA 目录");
  if (auto made =
          os::make_private_folder(to_path(*local) / to_path(std::string(kPrivateDownloads)));
      !made) {
    return fail("创建下载文件夹失败: " + made.error());
  }
  return {};
}

}  // namespace parvo
