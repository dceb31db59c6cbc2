// The operating system, behind one interface. The *_posix.cpp and *_win32.cpp
// files beside it implement it, one concern each; nothing outside
// src/core/os/ includes a platform header.
// All texts are UTF-8; on Windows the implementation converts to wide strings.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parvo::os {

// Windows process-creation flags; the POSIX side accepts and ignores them.
inline constexpr std::uint32_t kNoWindow = 0x08000000;
inline constexpr std::uint32_t kNewConsole = 0x10;

struct ChildSpec {
  std::string program;            // a path, or a name looked up on the parent's PATH
  std::vector<std::string> args;  // without the program itself
  // Changes to the inherited environment, applied in order: a value sets the
  // variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // The working folder; none: the parent's on POSIX, the system folder on
  // Windows (where programs are looked up in the working folder first).
  std::optional<std::string> cwd;
  std::uint32_t flags = 0;
  // run_captured keeps at most this many bytes of each output stream and
  // reads and drops the rest, so a child that prints without end costs no
  // memory.
  std::size_t output_limit = SIZE_MAX;
  // Windows: the arguments go on the command line as they are, joined by
  // blanks, for a program that reads its own line (cmd /S /C). Ignored on POSIX.
  bool verbatim_args = false;
};

struct ChildOutput {
  int exit_code = 0;
  std::string out;
  std::string err;
};

// Why run_captured has no output: the child could not be run (with the
// system's text for it) or ran past its limit.
struct RunFailure {
  enum Kind { failed, timed_out };
  Kind kind;
  std::string message;
  RunFailure(Kind k, std::string text = {}) : kind(k), message(std::move(text)) {}
  friend bool operator==(const RunFailure& f, Kind k) { return f.kind == k; }
};

// A limit for run_captured that never ends the child: the call waits for it.
inline constexpr std::chrono::milliseconds kNoLimit = std::chrono::milliseconds::max();

// Runs the child with closed input and captured output, draining both pipes
// while it runs. Once `limit` has passed it ends the child together with
// every process the child started (a process group on POSIX, a job object on
// Windows), so that nothing a hung program began keeps running.
std::expected<ChildOutput, RunFailure> run_captured(const ChildSpec& spec,
                                                    std::chrono::milliseconds limit);

// Starts the child and returns without waiting for it. Output is not captured.
std::expected<std::uint32_t, std::string> spawn_detached(const ChildSpec& spec);

// A child this process started and still holds: on Windows its process
// handle, on POSIX the child not yet reaped. While it is held its process
// id cannot pass to another process, so the id names this child alone.
class HeldProcess {
 public:
  HeldProcess() = default;
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;
  HeldProcess(HeldProcess&& o) noexcept
      : pid_(o.pid_),
        handle_(std::exchange(o.handle_, nullptr)),
        held_(std::exchange(o.held_, false)) {}
  HeldProcess& operator=(HeldProcess&& o) noexcept {
    if (this != &o) {
      release();
      pid_ = o.pid_;
      handle_ = std::exchange(o.handle_, nullptr);
      held_ = std::exchange(o.held_, false);
    }
    return *this;
  }
  // Lets go of the child, which runs on.
  ~HeldProcess() { release(); }

  std::uint32_t pid() const { return pid_; }
  // True while the child runs; false for good once it has ended.
  bool running();
  // Ends the child (on POSIX with its process group) and waits for it.
  void end();

 private:
  friend std::expected<HeldProcess, std::string> spawn_held(const ChildSpec& spec);
  void release();

  std::uint32_t pid_ = 0;
  void* handle_ = nullptr;  // Windows: the process handle
  bool held_ = false;
};

// Starts the child as spawn_detached does, but keeps hold of it.
std::expected<HeldProcess, std::string> spawn_held(const ChildSpec& spec);

// Starts the child without capturing anything and watches it, checking every
// few milliseconds, until `ready` answers true or `limit` has passed: the
// child's exit code when it ended before that, nothing when it is still
// running (it is then left to run on its own).
std::expected<std::optional<int>, std::string> spawn_watched(const ChildSpec& spec,
                                                             std::chrono::milliseconds limit,
                                                             const std::function<bool()>& ready);

// Environment of this process.
std::optional<std::string> get_env(std::string_view name);
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);
// Every variable of this process as name/value pairs.
std::vector<std::pair<std::string, std::string>> environment();

// The user's profile folder from the known-folder service (USERPROFILE or
// HOME on POSIX). The windows test programs link their own lookup, which
// reads USERPROFILE, in place of the known folder.
std::optional<std::filesystem::path> profile_dir();
// The user's Local AppData folder from the known-folder service (the windows
// build only).
std::optional<std::filesystem::path> local_app_data_dir();
std::filesystem::path temp_dir();

// Opens a path or URL with the system's default handler.
std::expected<void, std::string> open_with_default(std::string_view target);

// True when a TCP connection to host:port succeeds within the limit.
bool tcp_connect(std::string_view host, std::uint16_t port, std::chrono::milliseconds limit);

// UTF-8 to the GBK code page (936). Characters without a GBK form become '?'.
std::string utf8_to_gbk(std::string_view utf8);

// Text in the console's OEM code page (GetOEMCP; GBK on POSIX, standing in
// for a Chinese system) as UTF-8, undecodable bytes replaced by U+FFFD.
std::string oem_to_utf8(std::string_view bytes);

// Writes the bytes into a fresh file: any file of that name is removed and
// the new one created exclusively, so nothing of the old one (owner, rights,
// links) is kept. Fails with the system's error text when the old file
// cannot be removed or the name is taken again meanwhile.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes);

// Appends to a file that only the current user may open, created when
// missing: mode 0600 on POSIX; on Windows a protected DACL (nothing
// inherited) that grants the current user alone. An existing file is
// restricted the same way before anything is written.
std::expected<void, std::string> append_private_file(const std::filesystem::path& path,
                                                     std::string_view bytes);

// Makes the folder (and its parents) when missing and leaves it so that only
// the current user may change what it holds: mode 0700 on POSIX (a folder of
// another owner fails); on Windows a protected DACL, inherited by what is made
// inside, that grants the current user full access and LocalSystem read and
// execute alone (the Windows Installer service reads packages from there).
// A folder that was already there is restricted the same way.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& path);

// True when only the current user may open the file or folder, besides
// LocalSystem reading, as append_private_file and make_private_folder leave it.
std::expected<bool, std::string> is_private_file(const std::filesystem::path& path);

// Reading a file that another program owns.
enum class ReadFailure { missing, directory, not_regular, too_large, failed };
struct ReadError {
  ReadFailure kind = ReadFailure::failed;
  std::string message;  // the system's text, for `failed`
};

// The whole of a regular file (links followed). A FIFO, device or socket at
// the path is refused without waiting for a writer, and a file larger than
// `limit` bytes is refused without being read.
std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                        std::uintmax_t limit);

// A hint for a new buffer of `size` bytes at `data`, not yet touched, that
// is about to be filled whole (a file's text): where the system can back it
// with large pages it does, so that filling tens of megabytes costs a few
// page faults instead of one per small page. Nothing for a small buffer.
void prepare_large_buffer(char* data, std::size_t size);

// Creates `path`, which must not exist yet, with `bytes`, and flushes them to
// the disk (not only to the system's cache) before it returns. On POSIX only
// the owner may read or write it (0600).
std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::string_view bytes);

// What tells one version of a file from another without reading it: the
// file itself (device and inode, or volume and file id), its size and its
// last write time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t written = 0;  // in the system's own units
  // False when the file was written so shortly before this was taken that
  // a later write could still fall in the same tick of the file system's
  // clock and keep the time: such a version is told apart by its bytes.
  bool settled = false;
  bool same_version(const FileIdentity& other) const {
    return device == other.device && file == other.file && size == other.size &&
           written == other.written;
  }
};

// The identity of the regular file at the path (links followed); nothing
// when there is none or it cannot be looked at.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// True when the file is marked read-only: on POSIX a file of the current
// user without its owner's write right (or another's that the user may not
// write), on Windows the read-only attribute.
bool is_read_only_file(const std::filesystem::path& path);

// This process's id, and whether a process with the id is running.
std::uint32_t current_process_id();
bool process_running(std::uint32_t pid);

// Replaces `target` with `source` in one step, keeping the target's
// attributes where the platform has them (ReplaceFileW on Windows). On
// Windows a target or source held open by another program is tried again
// for about a second before the sharing error is answered.
std::expected<void, std::string> replace_file(const std::filesystem::path& source,
                                              const std::filesystem::path& target);

// The same, but only while `target` holds exactly `expected` (no file when
// empty): answers false and leaves the target and `source` as they are
// when another program has written it since. Nothing written in the
// meantime is lost: on Linux by an exchange of names whose result is
// checked, on Windows by comparing while the file is open so that no other
// program can replace it. `seen`, when given, is the target's identity taken
// before `expected` was read from it: while the target keeps that settled
// identity its bytes are not read again.
std::expected<bool, std::string> replace_file_if_unchanged(
    const std::filesystem::path& source, const std::filesystem::path& target,
    const std::optional<std::string>& expected, const FileIdentity* seen = nullptr);

// Memory straight from the system in whole pages, for a large arena that is
// about to be filled. Where the system gives large pages on request it asks
// for them: fresh memory is paid for one page fault at a time, and on some
// machines a fault costs far more than filling the page. Nothing when none is
// to be had; give it back with release_pages and the same size.
void* reserve_pages(std::size_t bytes);
void release_pages(void* at, std::size_t bytes);

}  // namespace parvo::os
