// Reading and writing the tools' files. A write goes through a temporary file
// in the same folder, flushed to the disk, that replaces the target only once
// it is complete, so an interrupted write never leaves a torn file.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/result.hpp"

namespace parvo {

// The file's text; nothing when it does not exist; "读取文件失败 ({}): {}"
// when it exists but is not a regular file, is too large, cannot be read or
// is not UTF-8.
Result<std::optional<std::string>> read_existing_text(const std::filesystem::path& path);

// Creates the path's parent folder with its ancestors: "无效路径" without a
// parent, "创建目录失败: {folder}: {}" when it cannot be made.
Result<void> ensure_parent_dir(const std::filesystem::path& path);
Result<void> dir_create_error(const std::filesystem::path& folder, const std::error_code& outcome);

// Writes the bytes as they are over the file ("写入失败: 无法写入文件 {path}:
// {}"; "写入失败: 无法写入文件夹 {folder}: {}" when the temporary file cannot
// be made beside it). A file that holds the bytes already is not written;
// a read-only one is refused ("文件为只读"). A symbolic link is followed and
// its target replaced. A hard link is not: the new file takes the path's
// place, and the file's other names keep the old text. Every file written may hold a key, so it is
// its owner's alone (POSIX): an existing file keeps its owner's rights and loses those of others.
// The temporary file is removed on any failure, and ones that an earlier write left beside the
// target are removed too once they are old or the process that made them has ended.
Result<void> write_text_file(const std::filesystem::path& path, std::string_view text);

// The new text made from the file's current one (nothing: no file), or the
// error that stops the write.
using Rewrite = std::function<Result<std::string>(const std::optional<std::string>& current)>;

// Reads the file and writes what `rewrite` makes of it, as write_text_file
// does. When another program writes the file meanwhile, its new text is read
// and rewritten again, so what it wrote is kept; after a few such rounds the
// write gives up with "写入失败: 文件正被其他程序反复修改，请稍后重试 ({})".
// A program that rewrites its file in place (truncates, then writes) leaves
// it empty or half written for a while: a file found empty, or whose text
// `rewrite` refuses, that changed in the last two seconds is read again
// until it reads or has stayed so for those seconds; still changing after
// about three, the write gives up with "写入失败: 文件正被其他程序写入，请稍后
// 重试 ({})" and nothing is written. The file is read once; before the replace only its identity is
// looked at (its bytes too when that changed or is too recent to go by). When the new text is the
// one the file holds, nothing is staged or written.
Result<void> rewrite_text_file(const std::filesystem::path& path, const Rewrite& rewrite);

// The files of one change, rewritten as above. Every file is read, made and
// staged before the first is replaced, so an error in any of them leaves
// all of them as they were. Should a replace itself fail, the files
// replaced before it get their earlier text back (files the change created
// stay).
struct FileRewrite {
  std::filesystem::path path;
  Rewrite rewrite;
};
Result<void> rewrite_text_files(const std::vector<FileRewrite>& files);

// The step that moves the finished temporary file over the target: with
// `expected`, only while the target holds it (see
// os::replace_file_if_unchanged), answering false when it does not. Tests
// put a failing one in place to stand for an interrupted write; returns the
// previous step. An empty function restores the normal one.
using ReplaceStep = std::function<std::expected<bool, std::string>(
    const std::filesystem::path& source, const std::filesystem::path& target,
    const std::optional<std::string>* expected)>;
ReplaceStep set_replace_step_for_tests(ReplaceStep step);
// The normal step, for a test's step to hand on to.
std::expected<bool, std::string> system_replace_step(const std::filesystem::path& source,
                                                     const std::filesystem::path& target,
                                                     const std::optional<std::string>* expected);

}  // namespace parvo
