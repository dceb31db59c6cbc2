#include "config/text_file.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

std::mutex step_mutex;
ReplaceStep replace_step;  // empty: os::replace_file

std::expected<void, std::string> run_replace(const fs::path& source, const fs::path& target) {
  ReplaceStep step;
  {
    std::lock_guard lock(step_mutex);
    step = replace_step;
  }
  if (step) return step(source, target);
  return os::replace_file(source, target);
}

// Where the bytes must land: the final target of a chain of links.
std::expected<fs::path, std::string> final_target(const fs::path& path) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(p, ec)) return p;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) return std::unexpected(ec.message());
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return std::unexpected(std::string("符号链接层数过多"));
}

fs::path temporary_beside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    fs::path tmp = target;
    tmp += to_path("." + std::to_string(stamp) + "-" + std::to_string(counter++) + ".parvo-tmp");
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(tmp, ec))) return tmp;
  }
}

}  // namespace

Result<std::optional<std::string>> read_existing_text(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return std::optional<std::string>();
  const std::string shown = to_utf8(path);
  if (ec) return fail("读取文件失败 (" + shown + "): " + ec.message());
  if (fs::is_directory(status)) return fail("读取文件失败 (" + shown + "): 这是一个目录");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("读取文件失败 (" + shown + "): 无法打开文件");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return fail("读取文件失败 (" + shown + "): 读取中断");
  std::string text = bytes.str();
  if (!is_utf8(text)) return fail("读取文件失败 (" + shown + "): 不是 UTF-8 文本");
  return std::optional<std::string>(std::move(text));
}

Result<void> dir_create_error(const std::error_code& outcome) {
  if (outcome) return fail("创建目录失败: " + outcome.message());
  return {};
}

Result<void> ensure_parent_dir(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return fail("无效路径");
  std::error_code ec;
  if (fs::is_directory(parent, ec)) return {};
  fs::create_directories(parent, ec);
  return dir_create_error(ec);
}

Result<void> write_text_file(const fs::path& path, std::string_view text) {
  if (auto made = ensure_parent_dir(path); !made) return made;
  auto target = final_target(path);
  if (!target) return fail("写入失败: " + target.error());
  if (target->parent_path() != path.parent_path()) {
    if (auto made = ensure_parent_dir(*target); !made) return made;
  }
  const fs::path tmp = temporary_beside(*target);
  auto failed = [&](const std::string& why) -> Result<void> {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return fail("写入失败: " + why);
  };
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return failed("无法创建文件 " + to_utf8(tmp));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return failed("写入中断");
  }
  std::error_code ec;
  const auto existing = fs::status(*target, ec);
  if (!ec && fs::is_regular_file(existing)) {
    fs::permissions(tmp, existing.permissions(), fs::perm_options::replace, ec);
    if (ec) return failed(ec.message());
  }
  if (auto moved = run_replace(tmp, *target); !moved) return failed(moved.error());
  return {};
}

ReplaceStep set_replace_step_for_tests(ReplaceStep step) {
  std::lock_guard lock(step_mutex);
  std::swap(step, replace_step);
  return step;
}

}  // namespace parvo
