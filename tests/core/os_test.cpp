/*
 * Tests for the OS layer: UTF-8 and GBK text conversion, whole-file writes that always produce a
 * fresh regular file, private folders and appended private files, detached and held child
 * processes, bounded TCP connects, size-limited whole-file reads, and plain and
 * compare-then-replace file moves. Each test builds its own TestEnv, which supplies a scratch home
 * and root and installs fake programs. A fake records each run, and the test reads those records
 * back with env.calls. Children are not awaited, so their records are polled through
 * wait_for_calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os.hpp"
#include "core/utf8_path.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

using testing::TestEnv;
using Clock = std::chrono::steady_clock;
using testing::kWindows;
// What is_private_file answers.
using Privacy = std::expected<bool, std::string>;

// Waits until the fake has logged `count` runs, or 20 s have passed.
bool wait_for_calls(const TestEnv& env, const std::string& name, std::size_t count) {
  // The deadline uses the steady clock, so changes to the wall clock neither shorten nor stretch
  // the 20 s.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    // The test is at least, not equal, so runs beyond `count` still succeed.
    if (env.calls(name).size() >= count) return true;
    // Polling every 20 ms gives about 1000 checks before the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Returning false lets the caller's ASSERT fail instead of the test hanging.
  return false;
}

// Each case pairs UTF-8 input with the exact GBK bytes expected: ASCII passes through unchanged,
// and a character with no GBK form becomes a single '?'.
TEST(Utf8ToGbk, ConvertsChineseAndMarksWhatGbkLacks) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"chcp 936>nul\r\n", "chcp 936>nul\r\n"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},        // 中文
      {"\xE5\xAE\x89\xE8\xA3\x85 ok", "\xB0\xB2\xD7\xB0 ok"},  // 安装 ok
      {"a\xF0\x9F\x98\x80"
       "b",
       "a?b"},                       // emoji
      {"\xEF\xBC\x8C", "\xA3\xAC"},  // full-width comma
  };
  // Streaming the input labels the failing case.
  for (const auto& c : cases) EXPECT_EQ(os::utf8_to_gbk(c.in), c.want) << c.in;
}

// A stray byte becomes one '?'. A sequence cut off at the end also becomes a single '?', not one
// per byte: "a\xE4\xB8" gives "a?".
TEST(Utf8ToGbk, BrokenInputBecomesQuestionMarks) {
  EXPECT_EQ(os::utf8_to_gbk("a\xFF"
                            "b"),
            "a?b");
  EXPECT_EQ(os::utf8_to_gbk("a\xE4\xB8"), "a?");
}

// The console's code page is 936 on the Chinese systems Parvo runs on (and
// under Wine with a Chinese locale); the POSIX side stands in with GBK.
TEST(OemToUtf8, ReadsTheConsoleCodePage) {
  EXPECT_EQ(os::oem_to_utf8(""), "");
  EXPECT_EQ(os::oem_to_utf8("\xB4\xED\xCE\xF3: x"), "错误: x");
  // Running the output of utf8_to_gbk back through oem_to_utf8 returns the original text, so on
  // this side oem_to_utf8 reads GBK.
  EXPECT_EQ(os::oem_to_utf8(os::utf8_to_gbk("系统找不到指定的文件。")), "系统找不到指定的文件。");
}

// The old text is longer than "new", so reading back exactly "new" shows the file was truncated
// rather than overwritten in place.
TEST(WriteFile, ReplacesTheFileOrGivesTheSystemsText) {
  TestEnv env;
  const fs::path file = env.write("f.txt", "an older and longer text");
  ASSERT_TRUE(os::write_file(file, "new").has_value());
  EXPECT_EQ(testing::read_bytes(file), "new");
  // A missing parent folder is refused with non-empty system text.
  auto refused = os::write_file(env.home() / "missing" / "f.txt", "x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
  EXPECT_FALSE(os::write_file(env.home(), "x").has_value());  // a folder in the way
}

// Scripts go into TEMP under fixed names: a file already there may be
// another user's, or a link planted to make the write land elsewhere.
TEST(WriteFile, MakesAFreshFileWhateverWasThereUnderTheName) {
  TestEnv env;
  // These are the rights a newly created file gets, and every planted case must end with the same
  // ones.
  const fs::path fresh = env.root() / "fresh.bat";
  ASSERT_TRUE(os::write_file(fresh, "x").has_value());
  const fs::perms fresh_rights = fs::status(fresh).permissions();

  // The content of this file must survive every case.
  const fs::path other = env.write("other.txt", "someone else's");
  struct Case {
    const char* label;
    bool posix_only;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"a file with other rights", true,
       [](const fs::path& p) {
         // Opening the rights to others lets the check below show that they were not carried over.
         std::ofstream(p) << "planted";
         fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::others_read | fs::perms::others_write);
       }},
      {"a hard link to another file", false,
       [&](const fs::path& p) { fs::create_hard_link(other, p); }},
      {"a symbolic link to another file", true,
       [&](const fs::path& p) { fs::create_symlink(other, p); }},
  };
  for (const auto& c : cases) {
    // Permission bits and symbolic links are checked only on POSIX; the hard-link case runs
    // everywhere.
    if (kWindows && c.posix_only) continue;
    SCOPED_TRACE(c.label);
    // A name per case keeps one case's leftovers from affecting another.
    const fs::path target = env.root() / (std::string(c.label) + ".bat");
    c.plant(target);
    ASSERT_TRUE(os::write_file(target, "new").has_value());
    EXPECT_EQ(testing::read_bytes(target), "new");
    // symlink_status does not follow links, so this passes only if the name itself is now a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(fs::status(target).permissions(), fresh_rights);
    // The target must no longer share its file with `other`, which shows a hard link was broken
    // rather than written through.
    EXPECT_FALSE(fs::equivalent(target, other));
    EXPECT_EQ(testing::read_bytes(other), "someone else's");
  }
}

TEST(MakePrivateFolder, OnlyTheUserMayOpenTheFolderOldOrNew) {
  TestEnv env;
  // Where the platform does not keep rights as set, only the checks that do not read rights back
  // are made.
  const bool readable_back = testing::file_rights_are_kept();
  // Two missing levels: the call creates the intermediate folder too.
  const fs::path fresh = env.home() / "made" / "private";
  ASSERT_TRUE(os::make_private_folder(fresh).has_value());
  EXPECT_TRUE(fs::is_directory(fresh));
  if (readable_back) {
    EXPECT_EQ(os::is_private_file(fresh), Privacy(true));
  }

  const fs::path old = env.home() / "old";
  fs::create_directories(old);
  // The folder starts open to everyone, and is_private_file must see that before the call tightens
  // it.
  fs::permissions(old, fs::perms::all);
  EXPECT_EQ(os::is_private_file(old), Privacy(false));
  // An existing folder is tightened rather than refused.
  ASSERT_TRUE(os::make_private_folder(old).has_value());
  if (readable_back) {
    EXPECT_EQ(os::is_private_file(old), Privacy(true));
  }

  const fs::path file = env.write("a-file", "x");
  // A regular file at the path is refused.
  EXPECT_FALSE(os::make_private_folder(file).has_value());
}

TEST(AppendPrivateFile, OnlyTheUserMayOpenTheFileOldOrNew) {
  TestEnv env;
  const fs::path fresh = env.home() / "fresh.txt";
  ASSERT_TRUE(os::append_private_file(fresh, "a\n").has_value());
  ASSERT_TRUE(os::append_private_file(fresh, "b\n").has_value());
  // The second call appends after the first instead of replacing it.
  EXPECT_EQ(testing::read_bytes(fresh), "a\nb\n");
  const bool readable_back = testing::file_rights_are_kept();
  if (readable_back) {
    EXPECT_EQ(os::is_private_file(fresh), Privacy(true));
  }

  const fs::path old = env.write("old.txt", "kept\n");
  fs::permissions(old, fs::perms::all);
  EXPECT_EQ(os::is_private_file(old), Privacy(false));
  ASSERT_TRUE(os::append_private_file(old, "more\n").has_value());
  EXPECT_EQ(testing::read_bytes(old), "kept\nmore\n");
  if (readable_back) {
    EXPECT_EQ(os::is_private_file(old), Privacy(true));
  }

  // A missing parent is an error for both calls; is_private_file reports an error for a missing
  // path rather than false.
  EXPECT_FALSE(os::append_private_file(env.home() / "missing" / "x", "x").has_value());
  EXPECT_FALSE(os::is_private_file(env.home() / "missing" / "x").has_value());
}

TEST(SpawnDetached, StartsTheChildWithoutWaitingForIt) {
  TestEnv env;
  // The fake checks for argument "one" and sleeps 300 ms after recording its run.
  const fs::path fake =
      env.install_fake("detached", {{"args", Json::array({"one"})}, {"sleep_ms", 300}});
  os::ChildSpec spec{to_utf8(fake), {"one"}, {{"PARVO_TEST_CHILD", "1"}}, {}, os::kNewConsole};
  auto pid = os::spawn_detached(spec);
  ASSERT_TRUE(pid.has_value()) << pid.error();
  EXPECT_GT(*pid, 0u);
  // The child is not awaited, so its record is polled for.
  ASSERT_TRUE(wait_for_calls(env, "detached", 1));
  const auto call = env.calls("detached")[0];
  EXPECT_EQ(call["args"], Json::array({"one"}));
  EXPECT_EQ(call["env"].value("PARVO_TEST_CHILD", ""), "1");

  // An unknown program is an error, not a pid.
  EXPECT_FALSE(os::spawn_detached({"no-such-program", {}, {}, {}, 0}).has_value());
}

// A held child is known to run until it ends, on its own or by end(), and
// never again after that, whatever process takes its id.
TEST(SpawnHeld, RunsUntilTheChildEnds) {
  TestEnv env;
  env.write("held", "");
  const Json hold = {{"path", to_utf8(env.home() / "held")},
                     {"ready", to_utf8(env.home() / "held.ready")},
                     {"release", to_utf8(env.home() / "held.end")},
                     {"ms", 120'000}};
  const fs::path fake = env.install_fake(
      "server",
      {{"args", Json::array()}, {"hold", hold}, {"pid_file", to_utf8(env.home() / "pid")}});
  const os::ChildSpec spec{to_utf8(fake), {}, {}, {}, os::kNewConsole};

  auto ending = os::spawn_held(spec);
  ASSERT_TRUE(ending.has_value()) << ending.error();
  ASSERT_TRUE(wait_for_calls(env, "server", 1));
  EXPECT_TRUE(ending->running());
  // A move transfers the child, so only the new owner reports it running.
  os::HeldProcess moved = std::move(*ending);
  EXPECT_FALSE(ending->running());  // the moved-from holds nothing
  EXPECT_TRUE(moved.running());
  moved.end();
  EXPECT_FALSE(moved.running());
  // end() on an ended child must not fail or block.
  moved.end();  // ending it again does nothing

  auto held = os::spawn_held(spec);
  ASSERT_TRUE(held.has_value()) << held.error();
  // Two runs are expected by now: the earlier child and this one.
  ASSERT_TRUE(wait_for_calls(env, "server", 2));
  // One 20 s deadline bounds both waits below.
  const auto until = Clock::now() + std::chrono::seconds(20);
  // The pid file may be written after the run is recorded, so the test waits until it matches.
  while (testing::read_bytes(env.home() / "pid") != std::to_string(held->pid()) &&
         Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(testing::read_bytes(env.home() / "pid"), std::to_string(held->pid()));
  EXPECT_TRUE(held->running());
  env.write("held.end", "");  // the child now ends on its own
  while (held->running() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(held->running());
  // Asked again, the answer stays false once the child has ended.
  EXPECT_FALSE(held->running());

  EXPECT_FALSE(os::spawn_held({"no-such-program", {}, {}, {}, 0}).has_value());
}

TEST(OpenWithDefault, HandsTheTargetToTheDesktopOpener) {
  if (kWindows) GTEST_SKIP() << "the shell opens it there";
  TestEnv env;
  // With no opener installed in the test environment, the call reports an error.
  EXPECT_FALSE(os::open_with_default("https://example.invalid/").has_value());
  // The URL with a blank is expected as one argument, not split.
  env.install_fake("xdg-open", {{"args", Json::array({"https://example.invalid/a b"})}});
  ASSERT_TRUE(os::open_with_default("https://example.invalid/a b").has_value());
  ASSERT_TRUE(wait_for_calls(env, "xdg-open", 1));
  EXPECT_EQ(env.calls("xdg-open")[0]["args"], Json::array({"https://example.invalid/a b"}));
}

TEST(TcpConnect, ClosedPortOrBadHostIsFalseWithinTheLimit) {
  const auto start = Clock::now();
  EXPECT_FALSE(os::tcp_connect("127.0.0.1", 1, std::chrono::milliseconds(300)));
  EXPECT_FALSE(os::tcp_connect("not a host name", 3080, std::chrono::milliseconds(300)));
  // Both failures together must come well inside 10 s, despite each having only a 300 ms limit.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(ReadRegularFile, WholeFileOfAnySizeWithinTheLimit) {
  TestEnv env;
  // The sizes sit around a 4096-byte boundary and then run past 1 MiB and 9 MiB.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
        std::size_t{(1u << 20) + 3}, std::size_t{(9u << 20) + 5}}) {
    std::string text(size, 'a');
    // Markers every 997 bytes fall at shifting offsets within each 4096 block, so a misplaced
    // chunk changes the text. For example, k = 997 gives 'b' + 8, which is 'j'.
    for (std::size_t k = 0; k < size; k += 997) text[k] = static_cast<char>('b' + k % 23);
    const fs::path file = env.write("sized.txt", text);
    // A limit equal to the size is allowed, so the limit is inclusive.
    auto read = os::read_regular_file(file, size);
    ASSERT_TRUE(read) << size;
    // Comparing with == avoids printing megabytes on failure.
    EXPECT_TRUE(*read == text) << size;
    // A size of 0 is skipped here because size - 1 would wrap around.
    if (size > 0) {
      auto refused = os::read_regular_file(file, size - 1);
      ASSERT_FALSE(refused) << size;
      EXPECT_EQ(refused.error().kind, os::ReadFailure::too_large) << size;
    }
  }
}

// A file that says it is shorter than it is (as one still being written
// does) is read to its end.
TEST(ReadRegularFile, MoreThanTheSizeItShowed) {
  if (kWindows) GTEST_SKIP() << "no such file there";
  // The kernel's list of its ciphers: a size of 0, and the same text each time.
  const fs::path file = "/proc/crypto";
  std::ifstream in(file);
  // The stream read serves as the reference text.
  const std::string plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::error_code ec;
  // The test runs only when the reported size is 0 and the real text exceeds two 4096-byte blocks,
  // so the reader must keep reading past the size it was shown.
  if (fs::file_size(file, ec) != 0 || plain.size() <= 2 * 4096)
    GTEST_SKIP() << "too short to show it here";
  auto read = os::read_regular_file(file, 1u << 20);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, plain);
}

TEST(ReplaceFile, TargetTakesTheSourceBytes) {
  TestEnv env;
  const fs::path source = env.write("new.json", "{\"a\":1}");
  const fs::path target = env.write("cfg.json", "old");
  ASSERT_TRUE(os::replace_file(source, target).has_value());
  EXPECT_EQ(testing::read_bytes(target), "{\"a\":1}");
  // The source is consumed by the move.
  EXPECT_FALSE(fs::exists(source));
  // A missing source fails and leaves the target as it was.
  EXPECT_FALSE(os::replace_file(env.home() / "missing", target).has_value());
  EXPECT_EQ(testing::read_bytes(target), "{\"a\":1}");

  // A folder in the way stays where it is, and so does the source.
  const fs::path folder = env.home() / "in the way";
  fs::create_directories(folder / "child");
  const fs::path again = env.write("again.json", "new");
  // A folder target is refused; the next lines show that both the folder and the source stay.
  auto refused = os::replace_file(again, folder);
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
  EXPECT_TRUE(fs::is_directory(folder / "child"));
  EXPECT_EQ(testing::read_bytes(again), "new");
}

TEST(ReplaceFile, OnlyWhileTheTargetHoldsWhatWasExpected) {
  TestEnv env;
  struct Case {
    const char* label;
    std::optional<std::string> there;     // the target's bytes, or no file
    std::optional<std::string> expected;  // what the caller last read
    bool replaced;
  };
  // Large ones are compared a piece at a time: a difference in any piece counts.
  const std::string large((3u << 20) + 17, 'x');
  // This copies `large` with one byte changed to 'y' at `at`.
  auto other_at = [&](std::size_t at) {
    std::string text = large;
    text[at] = 'y';
    return text;
  };
  // `large` is 3 MiB + 17 bytes, so the changes at index 0, at 2 MiB + 5, at the last byte and the
  // extra byte each fall in a different piece.
  const Case cases[] = {
      {"unchanged", "old", "old", true},
      {"written meanwhile", "other", "old", false},
      {"same size, other bytes", "olD", "old", false},
      {"empty, unchanged", "", "", true},
      {"emptied meanwhile", "", "old", false},
      {"large, unchanged", large, large, true},
      {"large, other first byte", other_at(0), large, false},
      {"large, other byte in a later piece", other_at((2u << 20) + 5), large, false},
      {"large, other last byte", other_at(large.size() - 1), large, false},
      {"large, grown", large + "x", large, false},
      {"created", std::nullopt, std::nullopt, true},
      {"created meanwhile", "other", std::nullopt, false},
      {"removed meanwhile", std::nullopt, "old", false},
  };
  for (const auto& c : cases) {
    // Each case starts from no target, then writes the target only if `there` holds a value.
    const fs::path target = env.home() / "r" / "cfg.json";
    fs::remove(target);
    if (c.there) env.write("r/cfg.json", *c.there);
    const fs::path source = env.write("r/new.json", "new");
    auto r = os::replace_file_if_unchanged(source, target, c.expected);
    // A changed target is not an error: the call returns false.
    ASSERT_TRUE(r.has_value()) << c.label << ": " << r.error();
    EXPECT_EQ(*r, c.replaced) << c.label;
    if (c.replaced) {
      EXPECT_EQ(testing::read_bytes(target), "new") << c.label;
      EXPECT_FALSE(fs::exists(source)) << c.label;
    } else {
      // An untouched target exists exactly when the case put one there.
      EXPECT_EQ(fs::exists(target), c.there.has_value()) << c.label;
      // Compared whole, not printed: some are megabytes.
      if (c.there) {
        EXPECT_TRUE(testing::read_bytes(target) == *c.there) << c.label;
      }
      EXPECT_EQ(testing::read_bytes(source), "new") << c.label;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(env.home() / "r")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The folder must hold exactly these names. For example, in "created meanwhile" nothing is
    // replaced, so {cfg.json, new.json} remain.
    std::vector<std::string> left;  // no temporary file of the replace stays
    if (c.there || c.replaced) left.push_back("cfg.json");
    if (!c.replaced) left.push_back("new.json");
    EXPECT_EQ(names, left) << c.label;
    // Removing the source clears it for the next case; a source already moved is simply absent.
    fs::remove(source);
  }

  // A missing source or a folder in the way is an error, and nothing moves.
  const fs::path target = env.write("cfg.json", "old");
  // A missing source is an error even when the target matches the expected bytes.
  EXPECT_FALSE(os::replace_file_if_unchanged(env.home() / "missing", target, "old").has_value());
  EXPECT_EQ(testing::read_bytes(target), "old");
  const fs::path folder = env.home() / "in the way";
  fs::create_directories(folder / "child");
  const fs::path source = env.write("again.json", "new");
  // A folder target is refused with the source left in place.
  EXPECT_FALSE(os::replace_file_if_unchanged(source, folder, "old").has_value());
  EXPECT_TRUE(fs::is_directory(folder / "child"));
  EXPECT_EQ(testing::read_bytes(source), "new");
}

}  // namespace
}  // namespace parvo
