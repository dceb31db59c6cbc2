/*
 * Keeps a folder and everything beneath it to its owner: a missing folder is created with
 * owner-only rights, then the folder and each entry under it that is not a symbolic link loses any
 * group and other bits.
 */
#include "host/private_folder.hpp"

#include <string>
#include <system_error>

namespace parvo::host {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kShared = fs::perms::group_all | fs::perms::others_all;

// An entry with no group or other bit set is left untouched, so a folder already mended costs no
// writes.
Result<void> restrict(const fs::path& path, const fs::file_status& status) {
  if ((status.permissions() & kShared) == fs::perms::none) return {};
  std::error_code ec;
  fs::permissions(path, kShared, fs::perm_options::remove | fs::perm_options::nofollow, ec);
  if (ec) return fail(path.string() + ": " + ec.message());
  return {};
}

}  // namespace

Result<void> make_owner_only(const fs::path& folder) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link at this path counts as present, is not
  // replaced, and then fails the folder check below.
  if (!fs::exists(fs::symlink_status(folder, ec))) {
    fs::create_directories(folder.parent_path(), ec);
    // Rights narrowed at once: the folder is empty until the engine starts.
    if (!fs::create_directory(folder, ec) && ec) return fail(folder.string() + ": " + ec.message());
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return fail(folder.string() + ": " + ec.message());
  }
  const fs::file_status top = fs::symlink_status(folder, ec);
  if (ec || !fs::is_directory(top)) return fail(folder.string() + ": not a folder");
  if (auto r = restrict(folder, top); !r) return r;
  // Iteration stops at the first error and reports it after the loop; a failed status read only
  // skips that entry.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec || fs::is_symlink(status)) continue;
    if (auto r = restrict(it->path(), status); !r) return r;
  }
  if (ec) return fail(folder.string() + ": " + ec.message());
  return {};
}

}  // namespace parvo::host
