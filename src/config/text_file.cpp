#include "config/text_file.hpp"

#include <atomic>
#include <chrono>
#include <mutex>

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

// Rounds of reading and rewriting a file that another program keeps writing.
constexpr int kRounds = 8;

std::mutex step_mutex;
ReplaceStep replace_step;  // empty: os::replace_file

std::expected<bool, std::string> run_replace(const fs::path& source, const fs::path& target,
                                             const std::optional<std::string>* expected) {
  ReplaceStep step;
  {
    std::lock_guard lock(step_mutex);
    step = replace_step;
  }
  if (step) return step(source, target, expected);
  return system_replace_step(source, target, expected);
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

// Removes a file of ours; a read-only one too (Windows refuses to delete it).
void discard(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return;
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
  fs::remove(file, ec);
}

// The file's final target, with its folder made.
Result<fs::path> landing(const fs::path& path) {
  if (auto made = ensure_parent_dir(path); !made) return fail(made.error());
  auto target = final_target(path);
  if (!target) return fail("写入失败: " + target.error());
  if (target->parent_path() != path.parent_path()) {
    if (auto made = ensure_parent_dir(*target); !made) return fail(made.error());
  }
  return *target;
}

// A new temporary file beside the target holding `text`, on the disk.
Result<fs::path> stage(const fs::path& target, std::string_view text) {
  const fs::path tmp = temporary_beside(target);
  if (auto written = os::write_new_file(tmp, text); !written) {
    discard(tmp);
    return fail("写入失败: 无法写入文件 " + to_utf8(tmp) + ": " + written.error());
  }
  return tmp;
}

// Moves the temporary file over the target (with `expected`, only while the
// target holds it; false when it does not). It takes the target's
// permissions only now, so that until here it can always be removed.
Result<bool> place(const fs::path& tmp, const fs::path& target,
                   const std::optional<std::string>* expected) {
  std::error_code ec;
  const auto existing = fs::status(target, ec);
  if (!ec && fs::is_regular_file(existing)) {
    fs::permissions(tmp, existing.permissions(), fs::perm_options::replace, ec);
    if (ec) {
      discard(tmp);
      return fail("写入失败: " + ec.message());
    }
  }
  auto moved = run_replace(tmp, target, expected);
  if (!moved || !*moved) discard(tmp);
  if (!moved) return fail("写入失败: " + moved.error());
  return *moved;
}

}  // namespace

Result<std::optional<std::string>> read_existing_text(const fs::path& path) {
  auto bytes = os::read_regular_file(path, kMaxTextFileBytes);
  const std::string shown = to_utf8(path);
  if (!bytes) {
    switch (bytes.error().kind) {
      case os::ReadFailure::missing:
        return std::optional<std::string>();
      case os::ReadFailure::directory:
        return fail("读取文件失败 (" + shown + "): 这是一个目录");
      case os::ReadFailure::not_regular:
        return fail("读取文件失败 (" + shown + "): 不是普通文件");
      case os::ReadFailure::too_large:
        return fail(file_too_large_error(path));
      case os::ReadFailure::failed:
        break;
    }
    return fail("读取文件失败 (" + shown + "): " + bytes.error().message);
  }
  if (!is_utf8(*bytes)) return fail("读取文件失败 (" + shown + "): 不是 UTF-8 文本");
  return std::optional<std::string>(std::move(*bytes));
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
  auto target = landing(path);
  if (!target) return fail(target.error());
  auto tmp = stage(*target, text);
  if (!tmp) return fail(tmp.error());
  auto placed = place(*tmp, *target, nullptr);
  if (!placed) return fail(placed.error());
  return {};
}

Result<void> rewrite_text_file(const fs::path& path, const Rewrite& rewrite) {
  auto target = landing(path);
  if (!target) return fail(target.error());
  auto current = read_existing_text(*target);
  if (!current) return fail(current.error());
  std::optional<std::string> seen = std::move(*current);  // what the target holds
  for (int round = 0; round < kRounds; ++round) {
    auto text = rewrite(seen);
    if (!text) return fail(text.error());
    auto tmp = stage(*target, *text);
    if (!tmp) return fail(tmp.error());
    // Read once more right before the replace: a change seen now costs
    // nothing but another round.
    auto now = read_existing_text(*target);
    if (now && *now == seen) {
      // The replace happens only while the file still holds what the new
      // text was made from.
      auto placed = place(*tmp, *target, &seen);
      if (!placed) return fail(placed.error());
      if (*placed) return {};
      now = read_existing_text(*target);
    } else {
      discard(*tmp);
    }
    if (!now) return fail(now.error());
    seen = std::move(*now);
  }
  return fail("写入失败: 文件正被其他程序反复修改，请稍后重试 (" + to_utf8(path) + ")");
}

std::expected<bool, std::string> system_replace_step(const fs::path& source, const fs::path& target,
                                                     const std::optional<std::string>* expected) {
  if (expected) return os::replace_file_if_unchanged(source, target, *expected);
  if (auto replaced = os::replace_file(source, target); !replaced) {
    return std::unexpected(replaced.error());
  }
  return true;
}

ReplaceStep set_replace_step_for_tests(ReplaceStep step) {
  std::lock_guard lock(step_mutex);
  std::swap(step, replace_step);
  return step;
}

}  // namespace parvo
