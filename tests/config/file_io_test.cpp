// How the file primitives meet other programs: files that are not regular or
// are huge, data on the disk before a replace, a program that writes the same
// file meanwhile, and (on Windows) a file that another program holds open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "config/json/json_file.hpp"
#include "config/text/text_file.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"
#include "support/call_command.hpp"
#include "support/sparse_file.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace parvo {
namespace {

using testing::Answer;
using testing::call_command;
using testing::make_sparse_file;
using testing::read_bytes;
using testing::TestEnv;
using Clock = std::chrono::steady_clock;

using testing::kWindows;

const char* const kApplyClaude = R"({"toolId":"claude","key":"sk-new","model":"m"})";

// Our temporary files left in the folder.
std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = to_utf8(e.path().filename());
    if (name.find(".parvo-tmp") != std::string::npos) left.push_back(name);
  }
  return left;
}

std::optional<fs::path> system_program(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/"}) {
    const fs::path p = fs::path(dir) / name;
    if (fs::exists(p)) return p;
  }
  return std::nullopt;
}

// Runs `body`; should it wait on the FIFO, a writer lets it go so that the
// test fails instead of hanging.
bool finishes_without_a_writer(const fs::path& fifo, const std::function<void()>& body) {
  auto done = std::async(std::launch::async, body);
  if (done.wait_for(30s) == std::future_status::ready) {
    done.get();
    return true;
  }
  while (done.wait_for(100ms) != std::future_status::ready) std::ofstream(fifo) << "{}";
  return false;
}

TEST(FileReads, FifoAtAConfigurationPathIsNotWaitedFor) {
  if (kWindows) GTEST_SKIP() << "no FIFOs in the file system there";
  const auto mkfifo = system_program("mkfifo");
  if (!mkfifo) GTEST_SKIP() << "mkfifo missing";
  TestEnv env;
  const fs::path settings = env.home() / ".claude" / "settings.json";
  fs::create_directories(settings.parent_path());
  os::ChildSpec spec{to_utf8(*mkfifo), {to_utf8(settings)}, {}, {}, 0};
  ASSERT_EQ(os::run_captured(spec, 30s).value_or(os::ChildOutput{1, {}, {}}).exit_code, 0);
  const std::string refused = "读取文件失败 (" + to_utf8(settings) + "): 不是普通文件";

  EXPECT_TRUE(finishes_without_a_writer(settings, [&] {
    EXPECT_EQ(read_text_file(settings), std::nullopt);
    EXPECT_EQ(read_existing_text(settings).error(), refused);
    EXPECT_EQ(call_command("apply_tool_profile", kApplyClaude), (Answer{false, refused}));
    // The readers that never fail take it as no file.
    const Answer roles = call_command("get_claude_roles");
    EXPECT_TRUE(roles.ok) << roles.text;
    EXPECT_EQ(roles.text.find("maskedSettings"), std::string::npos);
    EXPECT_TRUE(call_command("get_tool_runtime_state").ok);
    EXPECT_TRUE(call_command("diagnose", R"({"toolId":"claude"})").ok);
  }));
  EXPECT_EQ(fs::status(settings).type(), fs::file_type::fifo);
}

TEST(FileReads, HugeFileIsRefusedWithoutBeingRead) {
  TestEnv env;
  const fs::path settings = env.home() / ".claude" / "settings.json";
  fs::create_directories(settings.parent_path());
  std::ofstream(settings, std::ios::binary) << "{}";
  make_sparse_file(settings, kMaxTextFileBytes + 1);
  const std::string too_large = "读取文件失败 (" + to_utf8(settings) + "): 文件过大 (超过 64 MB)";

  EXPECT_EQ(read_text_file(settings), std::nullopt);
  EXPECT_EQ(call_command("apply_tool_profile", kApplyClaude), (Answer{false, too_large}));
  EXPECT_EQ(call_command("get_claude_roles"), (Answer{false, too_large}))
      << call_command("get_claude_roles").text;
  EXPECT_TRUE(call_command("get_tool_runtime_state").ok);
  EXPECT_EQ(fs::file_size(settings), kMaxTextFileBytes + 1);

  // At the limit it is still read.
  make_sparse_file(settings, kMaxTextFileBytes);
  EXPECT_EQ(read_text_file(settings).value_or("").size(), kMaxTextFileBytes);
}

TEST(FileWrites, DataReachesTheDiskBeforeTheReplace) {
  if (kWindows) GTEST_SKIP() << "traced on Linux; the Windows side calls FlushFileBuffers";
  const auto strace = system_program("strace");
  if (!strace) GTEST_SKIP() << "strace missing";
  TestEnv env;
  const fs::path settings = env.write(".claude/settings.json", "{}");
  const fs::path log = env.temp() / "trace.txt";
  // The leak check of a sanitizer build stops the process with ptrace at its
  // exit, which a traced process cannot; the other tests check for leaks.
  const std::string sanitizer = os::get_env("ASAN_OPTIONS").value_or("");
  os::ChildSpec spec{
      to_utf8(*strace),
      {"-f", "-y", "-qq", "-e", "signal=none", "-o", to_utf8(log), "-e",
       "trace=fsync,fdatasync,rename,renameat,renameat2", PARVO_INVOKE_PROGRAM,
       "apply_tool_profile", kApplyClaude},
      {{"ASAN_OPTIONS", sanitizer + (sanitizer.empty() ? "" : ":") + "detect_leaks=0"}},
      {},
      0};
  const auto run = os::run_captured(spec, 60s);
  ASSERT_TRUE(run.has_value());
  if (run->exit_code != 0 && run->err.starts_with("strace: ") &&
      run->err.find("ptrace") != std::string::npos) {
    GTEST_SKIP() << "this system does not let strace trace (ptrace refused): "
                 << run->err.substr(0, run->err.find('\n'));
  }
  ASSERT_EQ(run->exit_code, 0) << run->err;
  ASSERT_NE(read_bytes(settings).find("sk-new"), std::string::npos);

  // Every temporary file that took a file's place was flushed before.
  std::ifstream in(log);
  std::vector<std::string> flushed;
  int replaces = 0;
  auto quoted = [](const std::string& line, std::size_t from) {
    const auto open = line.find('"', from);
    const auto close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) return std::pair<std::string, std::size_t>{"", close};
    return std::pair{line.substr(open + 1, close - open - 1), close + 1};
  };
  for (std::string line; std::getline(in, line);) {
    if (line.find("sync(") != std::string::npos) {
      const auto open = line.find('<');
      const auto close = line.find('>', open);
      if (open != std::string::npos && close != std::string::npos) {
        flushed.push_back(line.substr(open + 1, close - open - 1));
      }
    } else if (line.find("rename") != std::string::npos && line.ends_with("= 0")) {
      const auto [from, next] = quoted(line, 0);
      const auto [to, end] = quoted(line, next);
      if (!from.ends_with(".parvo-tmp") || to.ends_with(".parvo-tmp")) continue;
      ++replaces;
      EXPECT_NE(std::find(flushed.begin(), flushed.end(), from), flushed.end()) << line;
    }
  }
  EXPECT_GE(replaces, 2);  // settings.json and .claude.json
}

TEST(FileWrites, KeysAnotherProgramAddsMeanwhileAreKept) {
  TestEnv env;
  const fs::path file = env.write(".claude.json", "{}");
  constexpr int kKeys = 300;
  env.install_fake(
      "tool", {{"args", Json::array()},
               {"add_keys", {{"path", to_utf8(file)}, {"count", kKeys}, {"prefix", "tool-"}}}});
  std::atomic<bool> done{false};
  int tool_exit = -1;
  std::thread tool([&] {
    os::ChildSpec spec{to_utf8(env.program_path("tool")), {}, {}, {}, os::kNoWindow};
    tool_exit = os::run_captured(spec, 120s).value_or(os::ChildOutput{-1, {}, {}}).exit_code;
    done = true;
  });
  int writes = 0;
  int succeeded = 0;
  while (!done) {
    auto written = merge_json_file(file, {{"parvo-" + std::to_string(writes++), true}});
    if (written) {
      ++succeeded;
    } else {
      // Given up after several rounds: said so, and nothing was replaced.
      EXPECT_TRUE(written.error().starts_with("写入失败: 文件正被其他程序反复修改"))
          << written.error();
    }
  }
  tool.join();
  ASSERT_EQ(tool_exit, 0);
  // A writer that always gave up would keep every key of the other program.
  EXPECT_GT(succeeded, 0) << "none of " << writes << " writes succeeded beside the tool";
  ASSERT_TRUE(merge_json_file(file, {{"last", true}}));
  auto object = read_json_object(file);
  ASSERT_TRUE(object) << object.error();
  int lost = 0;
  for (int i = 0; i < kKeys; ++i) lost += object->contains("tool-" + std::to_string(i)) ? 0 : 1;
  EXPECT_EQ(lost, 0) << "after " << writes << " writes";
  // Keys written while the tool ran may be gone: the tool replaces the file
  // with what it read before them, which no writer of ours can prevent.
  EXPECT_TRUE(object->contains("last"));
  EXPECT_EQ(temporaries_in(file.parent_path()), std::vector<std::string>{});
}

// A tool that rewrites its file in place (truncates it, then writes after a
// pause, as Node's fs.writeFileSync does) while an apply reads it: the
// apply must wait for the text, not take the empty moment for an empty file.
TEST(FileWrites, FileRewrittenInPlaceMeanwhileIsNotLost) {
  const struct {
    const char* tool;
    const char* file;
    const char* before;
    const char* rewritten;  // what the tool writes; "theirs" must stay
  } cases[] = {
      {"claude", ".claude/settings.json", "{\"old\": 1}", "{\"old\": 1, \"theirs\": 2}"},
      {"zeroclaw", ".zeroclaw/config.toml", "old = 1\n", "old = 1\ntheirs = 2\n"},
      {"aider", ".aider.conf.yml", "old: 1\n", "old: 1\ntheirs: 2\n"},
      {"gemini", ".gemini/.env", "OLD=1\n", "OLD=1\ntheirs=2\n"},
  };
  for (const int pause_ms : {100, 500}) {
    for (const auto& c : cases) {
      TestEnv env;
      const fs::path file = env.write(c.file, c.before);
      const fs::path ready = env.temp() / "truncated";
      env.install_fake("tool", {{"args", Json::array()},
                                {"rewrite_in_place",
                                 {{"path", to_utf8(file)},
                                  {"text", c.rewritten},
                                  {"pause_ms", pause_ms},
                                  {"ready", to_utf8(ready)}}}});
      std::atomic<bool> done{false};
      int tool_exit = -1;
      std::thread tool([&] {
        os::ChildSpec spec{to_utf8(env.program_path("tool")), {}, {}, {}, os::kNoWindow};
        tool_exit = os::run_captured(spec, 60s).value_or(os::ChildOutput{-1, {}, {}}).exit_code;
        done = true;
      });
      while (!fs::exists(ready) && !done) std::this_thread::sleep_for(1ms);
      const Answer applied =
          call_command("apply_tool_profile",
                       R"({"toolId":")" + std::string(c.tool) + R"(","key":"sk-new","model":"m"})");
      tool.join();
      ASSERT_EQ(tool_exit, 0) << c.tool;
      EXPECT_EQ(applied, (Answer{true, "true"})) << c.tool << " " << pause_ms << " ms";
      const std::string text = read_bytes(file);
      EXPECT_NE(text.find("theirs"), std::string::npos) << c.tool << "\n" << text;
      EXPECT_NE(text.find("sk-new"), std::string::npos) << c.tool << "\n" << text;
    }
  }
}

// The same tool, caught with half its text written: the part does not read,
// and the apply waits for the rest rather than refusing the file.
TEST(FileWrites, FileCaughtHalfWrittenIsReadOnceWhole) {
  const struct {
    const char* tool;
    const char* file;
    std::string first, rest;
  } cases[] = {
      {"claude", ".claude/settings.json", "{\"old\": 1, \"the", "irs\": 2}"},
      {"zeroclaw", ".zeroclaw/config.toml", "old = 1\ntheirs = [", "2]\n"},
      {"aider", ".aider.conf.yml", "old: 1\ntheirs: [", "2]\n"},
  };
  for (const auto& c : cases) {
    TestEnv env;
    const fs::path file = env.write(c.file, "");
    std::promise<void> started;
    std::thread tool([&] {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << c.first << std::flush;
      started.set_value();
      std::this_thread::sleep_for(500ms);
      out << c.rest;
    });
    started.get_future().wait();
    const Answer applied =
        call_command("apply_tool_profile",
                     R"({"toolId":")" + std::string(c.tool) + R"(","key":"sk-new","model":"m"})");
    tool.join();
    EXPECT_EQ(applied, (Answer{true, "true"})) << c.tool;
    const std::string text = read_bytes(file);
    EXPECT_NE(text.find("theirs"), std::string::npos) << c.tool << "\n" << text;
    EXPECT_NE(text.find("sk-new"), std::string::npos) << c.tool << "\n" << text;
  }
}

// A file that keeps changing and never reads is not written over: the apply
// says why, and the other program's last bytes stay.
TEST(FileWrites, FileStillBeingWrittenIsRefusedAndKept) {
  TestEnv env;
  const fs::path file = env.write(".claude/settings.json", "");
  std::atomic<bool> answered{false};
  std::promise<void> started;
  std::thread tool([&] {
    bool first = true;
    for (int round = 0; !answered; ++round) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\"round\": " << round;
      if (first) started.set_value();
      first = false;
      std::this_thread::sleep_for(50ms);
    }
  });
  started.get_future().wait();
  const auto began = Clock::now();
  const Answer applied =
      call_command("apply_tool_profile", R"({"toolId":"claude","key":"sk-new","model":"m"})");
  const auto took = Clock::now() - began;
  answered = true;
  tool.join();
  EXPECT_EQ(applied, (Answer{false, "写入失败: 文件正被其他程序写入，请稍后重试 (" +
                                        to_utf8(env.home() / ".claude" / "settings.json") + ")"}));
  EXPECT_LT(took, 20s);
  const std::string text = read_bytes(file);
  EXPECT_TRUE(text.starts_with("{\"round\": ")) << text;
  EXPECT_EQ(text.find("sk-new"), std::string::npos) << text;
}

// Errors name the file or folder the user knows, never Parvo's temporary file.
TEST(FileWrites, ErrorsNameTheUsersPath) {
  TestEnv env;
  const fs::path blocker = env.write(".claude", "not a folder");
  const Answer blocked = call_command("apply_tool_profile", kApplyClaude);
  EXPECT_FALSE(blocked.ok);
  EXPECT_TRUE(blocked.text.starts_with("创建目录失败: " + to_utf8(blocker) + ": ")) << blocked.text;
  EXPECT_EQ(read_bytes(blocker), "not a folder");
}

// A read-only folder takes new files on Windows. The file could be written,
// the folder cannot take the staged file: the error names the folder.
#ifndef _WIN32
TEST(FileWrites, ReadOnlyFolderIsNamed) {
  TestEnv env;
  const fs::path settings = env.write(".claude/settings.json", "{}");
  fs::permissions(settings.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes anywhere; without the right to pass over file rights it
  // meets the folder's rights as anyone does.
  std::vector<std::string> args = {PARVO_INVOKE_PROGRAM, "apply_tool_profile", kApplyClaude};
  if (::geteuid() == 0) {
    const auto setpriv = system_program("setpriv");
    if (!setpriv) GTEST_SKIP() << "setpriv missing";
    args.insert(args.begin(),
                {to_utf8(*setpriv), "--bounding-set", "-dac_override,-dac_read_search,-fowner"});
  }
  os::ChildSpec spec{args.front(), {args.begin() + 1, args.end()}, {}, {}, 0};
  const auto run = os::run_captured(spec, 60s);
  fs::permissions(settings.parent_path(), fs::perms::owner_all);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->exit_code, 1) << run->out << run->err;
  EXPECT_TRUE(
      run->out.starts_with("写入失败: 无法写入文件夹 " + to_utf8(settings.parent_path()) + ": "))
      << run->out;
  EXPECT_EQ(run->out.find(".parvo-tmp"), std::string::npos) << run->out;
  EXPECT_EQ(read_bytes(settings), "{}");
}
#endif

// An apply that changes nothing writes nothing: no file is staged, flushed or
// replaced, and every file keeps its inode and time.
TEST(FileWrites, ApplyThatChangesNothingRewritesNothing) {
  const char* const tools[] = {
      "claude",   "codex",   "gemini",   "qwencode",        "aider",     "zeroclaw",     "opencode",
      "openclaw", "nanobot", "picoclaw", "deepseekharness", "codebuddy", "claudedesktop"};
  TestEnv env;
  auto snapshot = [&] {
    std::vector<std::pair<std::string, os::FileIdentity>> out;
    for (const auto& e : fs::recursive_directory_iterator(env.root())) {
      if (!e.is_regular_file()) continue;
      if (auto id = os::file_identity(e.path())) out.emplace_back(to_utf8(e.path()), *id);
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  };
  for (const char* tool : tools) {
    const std::string model = tool == std::string("claudedesktop") ? "claude-sonnet-5" : "m";
    const std::string args =
        R"({"toolId":")" + std::string(tool) + R"(","key":"sk-1","model":")" + model + R"("})";
    const Answer first = call_command("apply_tool_profile", args);
    ASSERT_EQ(first, (Answer{true, "true"})) << tool << ": " << first.text;
    const auto before = snapshot();
    std::atomic<int> replaces{0};
    auto previous = set_replace_step_for_tests(
        [&](const fs::path& source, const fs::path& target,
            const std::optional<std::string>* expected) -> std::expected<bool, std::string> {
          ++replaces;
          return system_replace_step(source, target, expected);
        });
    const Answer again = call_command("apply_tool_profile", args);
    set_replace_step_for_tests(previous);
    EXPECT_EQ(again, (Answer{true, "true"})) << tool << ": " << again.text;
    EXPECT_EQ(replaces, 0) << tool;
    const auto after = snapshot();
    ASSERT_EQ(after.size(), before.size()) << tool;
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].first, before[i].first) << tool;
      EXPECT_TRUE(after[i].second.same_version(before[i].second)) << tool << " " << after[i].first;
    }
  }
}

// Two Parvo processes writing the same files: neither takes the other's
// staged file for one left behind.
TEST(FileWrites, TwoProcessesApplyingAtOnceBothSucceed) {
  TestEnv env;
  env.write(".codex/config.toml", "model = \"old\"\n");
  constexpr int kEach = 30;
  std::atomic<int> failed{0};
  std::vector<std::string> errors;
  std::mutex errors_mutex;
  auto applies = [&](int process) {
    for (int i = 0; i < kEach; ++i) {
      const std::string args = R"({"toolId":"codex","key":"sk-)" + std::to_string(process) + "-" +
                               std::to_string(i) + R"(","model":"m"})";
      os::ChildSpec spec{PARVO_INVOKE_PROGRAM, {"apply_tool_profile", args}, {}, {}, os::kNoWindow};
      const auto run = os::run_captured(spec, 120s);
      if (!run || run->exit_code != 0) {
        ++failed;
        std::lock_guard lock(errors_mutex);
        errors.push_back(run ? run->out + run->err
                         : run.error() == os::RunFailure::timed_out
                             ? std::string("timed out")
                             : "not run: " + run.error().message);
      }
    }
  };
  std::thread first(applies, 1), second(applies, 2);
  first.join();
  second.join();
  EXPECT_EQ(failed, 0) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(temporaries_in(env.home() / ".codex"), std::vector<std::string>{});
}

// Another program that holds the file open without delete sharing until `ms`
// have passed or it is let go.
class Holder {
 public:
  Holder(TestEnv& env, const fs::path& file, int ms)
      : ready_(env.temp() / "held"), release_(env.temp() / "release") {
    env.install_fake("holder", {{"args", Json::array()},
                                {"hold",
                                 {{"path", to_utf8(file)},
                                  {"ms", ms},
                                  {"ready", to_utf8(ready_)},
                                  {"release", to_utf8(release_)}}}});
    thread_ = std::thread([this, program = to_utf8(env.program_path("holder"))] {
      os::ChildSpec spec{program, {}, {}, {}, os::kNoWindow};
      exit_code_ = os::run_captured(spec, 120s).value_or(os::ChildOutput{-1, {}, {}}).exit_code;
      done_ = true;
    });
    while (!fs::exists(ready_) && !done_) std::this_thread::sleep_for(5ms);
  }
  ~Holder() {
    std::ofstream(release_) << "1";
    thread_.join();
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holding() const { return fs::exists(ready_) && !done_; }
  // Waits until it has let go.
  int finish() {
    thread_.join();
    thread_ = std::thread([] {});
    return exit_code_;
  }

 private:
  fs::path ready_, release_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  int exit_code_ = -1;
};

TEST(FileWritesWindows, FileHeldForAMomentIsWrittenOnceLetGo) {
  if (!kWindows) GTEST_SKIP() << "a file held open can be replaced here";
  TestEnv env;
  const fs::path settings = env.write(".claude/settings.json", "{\"keep\": 1}");
  Holder holder(env, settings, 300);
  ASSERT_TRUE(holder.holding());
  EXPECT_EQ(call_command("apply_tool_profile", kApplyClaude), (Answer{true, "true"}));
  EXPECT_EQ(holder.finish(), 0);
  const std::string text = read_bytes(settings);
  EXPECT_NE(text.find("sk-new"), std::string::npos) << text;
  EXPECT_NE(text.find("\"keep\": 1"), std::string::npos) << text;
  EXPECT_EQ(temporaries_in(settings.parent_path()), std::vector<std::string>{});
}

TEST(FileWritesWindows, FileHeldOnIsAnsweredWithinAboutTwoSeconds) {
  if (!kWindows) GTEST_SKIP() << "a file held open can be replaced here";
  TestEnv env;
  const fs::path settings = env.write(".claude/settings.json", "{\"keep\": 1}");
  Holder holder(env, settings, 110'000);  // let go at the end of the test
  ASSERT_TRUE(holder.holding());
  const auto start = Clock::now();
  const Answer answer = call_command("apply_tool_profile", kApplyClaude);
  const auto took = Clock::now() - start;
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("写入失败: ")) << answer.text;
  // It tried again for the pauses' second, then gave up: waiting for the
  // holder would take over 110 s, and the holder is still there.
  EXPECT_GE(took, 950ms);
  EXPECT_LT(took, 60s);
  EXPECT_TRUE(holder.holding());
  EXPECT_EQ(read_bytes(settings), "{\"keep\": 1}");
  EXPECT_EQ(temporaries_in(settings.parent_path()), std::vector<std::string>{});
}

TEST(FileWrites, ReadOnlyFileIsAnsweredAtOnceAndLeavesNoTemporaryFile) {
  TestEnv env;
  const fs::path settings = env.write(".claude/settings.json", "{\"keep\": 1}");
  fs::permissions(settings,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Retrying would make every answer take the pauses' full second; the
  // fastest of three shows there were none, even on a busy machine.
  auto fastest = Clock::duration::max();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto start = Clock::now();
    const Answer answer = call_command("apply_tool_profile", kApplyClaude);
    fastest = std::min(fastest, Clock::now() - start);
    EXPECT_FALSE(answer.ok);
    // The message names the file as the system spells it.
    EXPECT_EQ(answer.text, "写入失败: 无法写入文件 " +
                               to_utf8(fs::path(settings).make_preferred()) + ": 文件为只读");
  }
  EXPECT_LT(fastest, 900ms);
  EXPECT_EQ(read_bytes(settings), "{\"keep\": 1}");
  EXPECT_EQ(temporaries_in(settings.parent_path()), std::vector<std::string>{});
  fs::permissions(settings, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace parvo
