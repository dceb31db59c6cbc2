// Opening links and configuration folders with the system's default handler.
#include <cctype>

#include "core/config_paths.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/lifecycle_commands.hpp"

namespace parvo {
namespace {

// The schemes the page may open; anything else (file:, a plain path, a
// program) would run or reveal local content through the default handler.
bool allowed_link(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (scheme == "http" || scheme == "https") return url.substr(colon + 1).starts_with("//");
  return scheme == "mailto" || scheme == "tel";
}

}  // namespace

Result<bool> open_url(const AppHandle& app, const std::string& url) {
  if (!allowed_link(url)) return fail("打开链接失败: 只能打开 http、https、mailto 或 tel 链接");
  if (!app.open) return fail("打开链接失败: 没有可用的打开方式");
  if (auto opened = app.open(url); !opened) return fail("打开链接失败: " + opened.error());
  return true;
}

Result<bool> open_tool_config_folder(const AppHandle& app, const std::string& tool_id) {
  auto path = config_path(tool_id);
  if (!path) return fail(path.error());
  if (!path->has_parent_path() || path->parent_path() == *path) return fail("无效配置目录");
  if (!app.open) return fail("打开目录失败: 没有可用的打开方式");
  if (auto opened = app.open(to_utf8(path->parent_path())); !opened) {
    return fail("打开目录失败: " + opened.error());
  }
  return true;
}

}  // namespace parvo
