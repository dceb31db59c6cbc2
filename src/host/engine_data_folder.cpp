/*
 * Joins the user's local application data folder with the identifier, or "parvo" when it is empty;
 * fails when that folder is absent, empty or relative.
 */
#include "host/engine_data_folder.hpp"

#include <string>

namespace parvo::host {

Result<std::filesystem::path> engine_data_folder(
    const std::optional<std::filesystem::path>& local_app_data, std::string_view identifier) {
  if (!local_app_data || local_app_data->empty() || !local_app_data->is_absolute()) {
    return fail("找不到当前用户的本地应用数据文件夹（LocalAppData），无法保存 Parvo 窗口的数据。");
  }
  return *local_app_data / std::string(identifier.empty() ? "parvo" : identifier);
}

}  // namespace parvo::host
