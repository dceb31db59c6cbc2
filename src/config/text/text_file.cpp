#include "config/text/text_file.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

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
                                             const std::optional<std::string>* expected,
                                             const os::FileIdentity* seen) {
  ReplaceStep step;
  {
    std::lock_guard lock(step_mutex);
    step = replace_step;
  }
  if (step) return step(source, target, expected);
  if (expected) return os::replace_file_if_unchanged(source, target, *expected, seen);
  return system_replace_step(source, target, nullptr);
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

constexpr std::string_view kTemporarySuffix = ".parvo-tmp";

// Staged files of another Parvo that is still running may be in use; one
// this old is left from a write that never finished whoever made it.
constexpr auto kStaleAfter = std::chrono::minutes(10);

// "{target}.{process id}-{stamp}-{counter}.parvo-tmp": the process id tells
// another Parvo whether the file may still be in use.
fs::path temporary_beside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string pid = std::to_string(os::current_process_id());
  for (;;) {
    fs::path tmp = target;
    tmp += to_path("." + pid + "-" + std::to_string(stamp) + "-" + std::to_string(counter++) +
                   std::string(kTemporarySuffix));
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(tmp, ec))) return tmp;
  }
}

// Whether `name` is one that temporary_beside gives for `target_name`, and
// then the process that made it (nothing for the names of earlier versions,
// "{stamp}-{counter}").
struct Staged {
  std::optional<std::uint32_t> pid;
};
std::optional<Staged> temporary_of(std::string_view name, std::string_view target_name) {
  if (!name.starts_with(target_name) || !name.ends_with(kTemporarySuffix)) return std::nullopt;
  name.remove_prefix(target_name.size());
  name.remove_suffix(kTemporarySuffix.size());
  if (name.size() < 4 || name.front() != '.') return std::nullopt;
  name.remove_prefix(1);
  std::vector<std::string_view> numbers;
  while (true) {
    const auto dash = name.find('-');
    numbers.push_back(name.substr(0, dash));
    if (dash == std::string_view::npos) break;
    name.remove_prefix(dash + 1);
  }
  if (numbers.size() < 2 || numbers.size() > 3) return std::nullopt;
  for (const auto number : numbers) {
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
  }
  Staged staged;
  if (numbers.size() == 3 && numbers[0].size() <= 10) {
    staged.pid = static_cast<std::uint32_t>(std::stoull(std::string(numbers[0])));
  }
  return staged;
}

// True when no write can still be using the staged file: it is old, or the
// process that made it has ended. This process's own are in use while young.
bool abandoned(const fs::path& file, const Staged& staged) {
  std::error_code ec;
  const auto written = fs::last_write_time(file, ec);
  if (ec) return false;
  if (fs::file_time_type::clock::now() - written > kStaleAfter) return true;
  return staged.pid && *staged.pid != os::current_process_id() && !os::process_running(*staged.pid);
}

// Removes a file of ours; a read-only one too (Windows refuses to delete it).
void discard(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return;
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
  fs::remove(file, ec);
}

// Temporary files of the target that a write killed before its replace left
// behind; they may hold a key. Another Parvo may be writing the same file, so
// only abandoned ones go.
void discard_stale_temporaries(const fs::path& target) {
  const std::string target_name = to_utf8(target.filename());
  std::error_code ec;
  fs::directory_iterator it(target.parent_path(), ec);
  std::vector<std::pair<fs::path, Staged>> found;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto name = entry_utf8(it->path().filename());
    if (!name) continue;
    if (auto staged = temporary_of(*name, target_name)) found.emplace_back(it->path(), *staged);
  }
  for (const auto& [file, staged] : found) {
    if (fs::is_regular_file(fs::symlink_status(file, ec)) && abandoned(file, staged)) discard(file);
  }
}

std::string write_failure(const fs::path& shown, std::string_view why) {
  return "写入失败: 无法写入文件 " + to_utf8(shown) + ": " + std::string(why);
}

// The file's final target, with its folder made.
Result<fs::path> landing(const fs::path& path) {
  if (auto made = ensure_parent_dir(path); !made) return fail(made.error());
  auto target = final_target(path);
  if (!target) return fail(write_failure(path, target.error()));
  if (target->parent_path() != path.parent_path()) {
    if (auto made = ensure_parent_dir(*target); !made) return fail(made.error());
  }
  return *target;
}

// A new temporary file beside the target holding `text`, on the disk. It is
// made in the folder, so a failure is the folder's (its rights, its disk):
// the error names the folder the user knows, that of `shown`.
Result<fs::path> stage(const fs::path& target, std::string_view text, const fs::path& shown) {
  const fs::path tmp = temporary_beside(target);
  if (auto written = os::write_new_file(tmp, text); !written) {
    discard(tmp);
    return fail("写入失败: 无法写入文件夹 " + to_utf8(shown.parent_path()) + ": " +
                written.error());
  }
  return tmp;
}

// A file the user made read-only is left as it is, on every system (a
// rename would replace it on POSIX).
Result<void> writable(const fs::path& target, const fs::path& shown) {
  if (os::is_read_only_file(target)) return fail(write_failure(shown, "文件为只读"));
  return {};
}

// Moves the temporary file over the target (with `expected`, only while the
// target holds it, `seen` its identity then; false when it does not). It
// takes the target's permissions only now, so that until here it can
// always be removed; the file may hold a key, so as a new one it is its
// owner's alone (POSIX).
Result<bool> place(const fs::path& tmp, const fs::path& target,
                   const std::optional<std::string>* expected, const os::FileIdentity* seen,
                   const fs::path& shown) {
  std::error_code ec;
  const auto existing = fs::status(target, ec);
  if (!ec && fs::is_regular_file(existing)) {
    fs::permissions(tmp, existing.permissions() & fs::perms::owner_all, fs::perm_options::replace,
                    ec);
    if (ec) {
      discard(tmp);
      return fail(write_failure(shown, ec.message()));
    }
  }
  auto moved = run_replace(tmp, target, expected, seen);
  if (!moved || !*moved) discard(tmp);
  if (!moved) return fail(write_failure(shown, moved.error()));
  return *moved;
}

// What a file held when it was read, with its identity taken just before.
struct Seen {
  std::optional<std::string> text;
  std::optional<os::FileIdentity> identity;
};

Result<Seen> read_seen(const fs::path& target) {
  Seen seen;
  seen.identity = os::file_identity(target);
  auto text = read_existing_text(target);
  if (!text) return fail(text.error());
  seen.text = std::move(*text);
  return seen;
}

// A program that rewrites its file in place truncates it and writes it
// again, at once or after a while: until then the file reads as empty or as
// the part written so far. Such a file that changed this recently is read
// again; one that stays so for longer, still changing, is not written.
constexpr auto kSettling = std::chrono::seconds(2);
constexpr auto kLongestWait = kSettling + std::chrono::seconds(1);
constexpr auto kReadAgainAfter = std::chrono::milliseconds(25);

bool changed_lately(const fs::path& target) {
  std::error_code ec;
  const auto written = fs::last_write_time(target, ec);
  if (ec) return false;
  const auto age = fs::file_time_type::clock::now() - written;
  return age < kSettling && age > -kSettling;
}

// Whether the target still holds what was seen: by its identity where that
// settled, else by its bytes. An identity that has not changed but is too
// recent to vouch for the bytes leaves them to the replace, which compares
// them anyway: a large file is not read twice more.
Result<std::optional<Seen>> changed_since(const fs::path& target, const Seen& seen) {
  if (seen.identity) {
    const auto now = os::file_identity(target);
    if (now && now->same_version(*seen.identity)) return std::optional<Seen>();
  }
  auto now = read_seen(target);
  if (!now) return fail(now.error());
  if (now->text == seen.text) return std::optional<Seen>();
  return std::optional<Seen>(std::move(*now));
}

// One file of a change on its way: what its target held when its staged
// text was made.
struct Pending {
  const FileRewrite* file;
  fs::path target;
  Seen seen;
  fs::path tmp;            // empty once placed or discarded
  std::string text;        // what tmp holds
  bool unchanged = false;  // the new text is the one the file holds
};

// The new text made from what the file holds, once it does not look like
// a rewrite in the middle: empty, or refused, while it changed just now.
Result<std::string> make(Pending& p) {
  const auto until = std::chrono::steady_clock::now() + kLongestWait;
  for (;;) {
    auto text = p.file->rewrite(p.seen.text);
    const bool unfinished = p.seen.text && (p.seen.text->empty() || !text);
    if (!unfinished || !changed_lately(p.target)) return text;
    if (std::chrono::steady_clock::now() >= until) {
      return fail("写入失败: 文件正被其他程序写入，请稍后重试 (" + to_utf8(p.file->path) + ")");
    }
    std::this_thread::sleep_for(kReadAgainAfter);
    auto again = read_seen(p.target);
    if (!again) return fail(again.error());
    p.seen = std::move(*again);
  }
}

Result<void> make_and_stage(Pending& p) {
  auto text = make(p);
  if (!text) return fail(text.error());
  // Nothing to write: nothing staged, nothing flushed, the file untouched.
  p.unchanged = p.seen.text && *p.seen.text == *text;
  if (p.unchanged) return {};
  if (p.seen.text) {
    if (auto ok = writable(p.target, p.file->path); !ok) return ok;
  }
  auto tmp = stage(p.target, *text, p.file->path);
  if (!tmp) return fail(tmp.error());
  p.tmp = std::move(*tmp);
  p.text = std::move(*text);
  return {};
}

// After a later file of the change failed to be replaced: gives a file
// replaced before it its earlier text back, while it holds what was written.
// A file that the change created stays.
void put_back(const Pending& p) {
  if (!p.seen.text || p.unchanged) return;
  auto tmp = stage(p.target, *p.seen.text, p.file->path);
  if (!tmp) return;
  const std::optional<std::string> written = p.text;
  (void)place(*tmp, p.target, &written, nullptr, p.file->path);
}

// Replaces the target with its staged text while the target still holds what
// that was made from; when another program wrote it meanwhile, the text is
// made again from what it holds now.
Result<void> commit(Pending& p) {
  for (int round = 0; round < kRounds; ++round) {
    if (p.unchanged) return {};
    if (p.tmp.empty()) {
      if (auto staged = make_and_stage(p); !staged) return staged;
      if (p.unchanged) return {};
    }
    // Looked at once more right before the replace: a change seen now costs
    // nothing but another round.
    auto now = changed_since(p.target, p.seen);
    if (!now) {
      discard(p.tmp);
      p.tmp.clear();
      return fail(now.error());
    }
    if (!*now) {
      const os::FileIdentity* identity = p.seen.identity ? &*p.seen.identity : nullptr;
      auto placed = place(p.tmp, p.target, &p.seen.text, identity, p.file->path);
      p.tmp.clear();
      if (!placed) return fail(placed.error());
      if (*placed) return {};
      auto again = read_seen(p.target);
      if (!again) return fail(again.error());
      now = std::optional<Seen>(std::move(*again));
    } else {
      discard(p.tmp);
      p.tmp.clear();
    }
    // Changed meanwhile, perhaps into the middle of a rewrite: made again.
    p.seen = std::move(**now);
    p.unchanged = false;
  }
  return fail("写入失败: 文件正被其他程序反复修改，请稍后重试 (" + to_utf8(p.file->path) + ")");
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

Result<void> dir_create_error(const fs::path& folder, const std::error_code& outcome) {
  if (outcome) return fail("创建目录失败: " + to_utf8(folder) + ": " + outcome.message());
  return {};
}

Result<void> ensure_parent_dir(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return fail("无效路径");
  std::error_code ec;
  if (fs::is_directory(parent, ec)) return {};
  fs::create_directories(parent, ec);
  return dir_create_error(parent, ec);
}

Result<void> write_text_file(const fs::path& path, std::string_view text) {
  auto target = landing(path);
  if (!target) return fail(target.error());
  discard_stale_temporaries(*target);
  // A file that holds the text already is left alone.
  if (auto held = os::read_regular_file(*target, text.size()); held && *held == text) return {};
  if (auto ok = writable(*target, path); !ok) return ok;
  auto tmp = stage(*target, text, path);
  if (!tmp) return fail(tmp.error());
  auto placed = place(*tmp, *target, nullptr, nullptr, path);
  if (!placed) return fail(placed.error());
  return {};
}

Result<void> rewrite_text_file(const fs::path& path, const Rewrite& rewrite) {
  return rewrite_text_files({{path, rewrite}});
}

Result<void> rewrite_text_files(const std::vector<FileRewrite>& files) {
  std::vector<Pending> pending;
  pending.reserve(files.size());
  auto discard_staged = [&] {
    for (auto& p : pending) {
      if (!p.tmp.empty()) discard(p.tmp);
      p.tmp.clear();
    }
  };
  for (const auto& file : files) {
    auto target = landing(file.path);
    if (!target) {
      discard_staged();
      return fail(target.error());
    }
    discard_stale_temporaries(*target);
    auto current = read_seen(*target);
    if (!current) {
      discard_staged();
      return fail(current.error());
    }
    pending.push_back({&file, std::move(*target), std::move(*current), {}, {}, false});
    if (auto staged = make_and_stage(pending.back()); !staged) {
      discard_staged();
      return staged;
    }
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (auto committed = commit(pending[i]); !committed) {
      discard_staged();
      while (i-- > 0) put_back(pending[i]);
      return committed;
    }
  }
  return {};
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
