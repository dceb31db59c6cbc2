/*
 * Tests the helpers that build and split Windows-style search paths, read and check text, and find
 * the profile folder, then runs fake programs through run_with_timeout and os::run_captured. Each
 * test makes its own TestEnv and changes variables through env.set before calling the function it
 * checks. install_fake creates a program with scripted arguments, output, exit code, sleeps and
 * spawns, and env.calls returns what each run of it received. The process tests check what comes
 * back for exit codes, missing programs, time limits, programs started by the child, large output
 * and output limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/tool_path.hpp"
#include "core/utf8_path.hpp"
#include "support/process_watch.hpp"
#include "support/test_env.hpp"

namespace fs = std::filesystem;

namespace parvo {
namespace {

using testing::TestEnv;
using Clock = std::chrono::steady_clock;

// The four folders safe_path puts first, built from a Windows folder of C:\Windows; any test that
// fixes SystemRoot to that folder expects exactly this prefix.
constexpr const char* kSystem =
    "C:\\Windows\\System32;C:\\Windows;C:\\Windows\\System32\\Wbem;"
    "C:\\Windows\\System32\\WindowsPowerShell\\v1.0";

TEST(SafePath, SystemFoldersFirstThenGivenFoldersOnce) {
  TestEnv env;
  // Fixing SystemRoot makes the system prefix equal kSystem whatever machine runs the test.
  env.set("SystemRoot", "C:\\Windows");
  struct Case {
    const char* given;
    std::string want;
  };
  // Duplicates are dropped without regard to case, keeping the first spelling, and empty entries
  // are dropped: in the first case system32 matches a system folder and c:\tools matches C:\Tools,
  // so only C:\Tools is added. A trailing backslash or a leading space is kept and makes the entry
  // count as a different folder.
  const Case cases[] = {
      {"C:\\Windows\\system32;C:\\Tools;;c:\\tools", std::string(kSystem) + ";C:\\Tools"},
      {"C:\\Windows\\System32\\", std::string(kSystem) + ";C:\\Windows\\System32\\"},
      {"", kSystem},
      {";;", kSystem},
      {"D:\\a;D:\\b;D:\\A", std::string(kSystem) + ";D:\\a;D:\\b"},
      {" C:\\Windows", std::string(kSystem) + "; C:\\Windows"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_path(c.given), c.want) << c.given;
}

TEST(SafePath, WindowsFolderFromSystemRootThenWindirThenDefault) {
  TestEnv env;
  // With neither variable set, the Windows folder falls back to C:\Windows, which gives kSystem
  // again.
  env.set("SystemRoot", std::nullopt);
  env.set("WINDIR", std::nullopt);
  EXPECT_EQ(safe_path(""), kSystem);
  env.set("WINDIR", "D:\\Win");
  EXPECT_EQ(safe_path(""),
            "D:\\Win\\System32;D:\\Win;D:\\Win\\System32\\Wbem;"
            "D:\\Win\\System32\\WindowsPowerShell\\v1.0");
  // SystemRoot set alongside WINDIR wins over it.
  env.set("SystemRoot", "E:\\W");
  EXPECT_TRUE(safe_path("").starts_with("E:\\W\\System32;E:\\W;"));
}

TEST(ToolPath, ToolFoldersBetweenSystemFoldersAndOwnPath) {
  TestEnv env;
  env.set("SystemRoot", "C:\\Windows");
  env.set("LOCALAPPDATA", "L");
  env.set("APPDATA", "R");
  env.set("ProgramFiles", "P");
  env.set("USERPROFILE", "U");
  // The second PATH entry is the same folder as the first tool folder, so it appears once, in the
  // tool position, and only X follows the tools.
  env.set("PATH", "X;L\\parvo-node\\node-v22.20.0-win-x64");
  const std::string tools =
      "L\\parvo-node\\node-v22.20.0-win-x64;R\\npm;P\\nodejs;P\\Go\\bin;U\\.cargo\\bin;U\\go\\bin;"
      "U\\.local\\bin;L\\Programs\\Python\\Python312\\Scripts;"
      "L\\Programs\\Python\\Python311\\Scripts;L\\Programs\\zeroclaw;R\\Python\\Scripts";
  // The order is system folders, then tool folders built from LOCALAPPDATA, APPDATA, ProgramFiles
  // and USERPROFILE, then PATH entries not already listed.
  EXPECT_EQ(tool_path(), std::string(kSystem) + ";" + tools + ";X");

  // Without USERPROFILE the three folders under U are left out, and with PATH unset nothing
  // follows the tools and there is no trailing separator.
  env.set("USERPROFILE", std::nullopt);
  env.set("PATH", std::nullopt);
  const std::string without_profile =
      "L\\parvo-node\\node-v22.20.0-win-x64;R\\npm;P\\nodejs;P\\Go\\bin;"
      "L\\Programs\\Python\\Python312\\Scripts;L\\Programs\\Python\\Python311\\Scripts;"
      "L\\Programs\\zeroclaw;R\\Python\\Scripts";
  EXPECT_EQ(tool_path(), std::string(kSystem) + ";" + without_profile);
}

// Shim folders that detection looks in (scoop, pnpm, .bun) come after the
// user's PATH: a Node.js the user put first on PATH stays the one tools run.
TEST(ToolPath, CandidateFoldersComeAfterTheOwnPath) {
  TestEnv env;
  // These files give the scoop and .bun folders under the home something in them; the loop below
  // expects both folders on the path.
  env.write("scoop/shims/codex.exe", "");
  env.write(".bun/bin/claude.exe", "");
  const std::string node = to_utf8(env.root() / "nodejs-22");
  env.set("PATH", node);
  const std::string path = tool_path();
  // On Windows the expected text has its forward slashes turned into backslashes so it can match
  // the path text. Elsewhere the text is unchanged.
  const auto backslashed = [](std::string s) {
    if (fs::path::preferred_separator == '\\') std::replace(s.begin(), s.end(), '/', '\\');
    return s;
  };
  // Semicolons on both sides match node as a whole entry that is neither first nor last. A match
  // on the first entry would mean the system folders were not put first.
  const auto at_node = path.find(";" + node + ";");
  ASSERT_NE(at_node, std::string::npos) << path;
  for (const fs::path& shims : {env.home() / "scoop" / "shims", env.home() / ".bun" / "bin"}) {
    const auto at_shims = path.find(";" + backslashed(to_utf8(shims)));
    ASSERT_NE(at_shims, std::string::npos) << path;
    EXPECT_LT(at_node, at_shims) << path;
  }
}

TEST(PathFolders, QuotedFoldersAsTheSystemReadsThem) {
  struct Case {
    const char* path;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}},
      {";;", {}},
      {"C:\\a;;C:\\b;", {"C:\\a", "C:\\b"}},
      {"\"C:\\Program Files\\x\";C:\\b", {"C:\\Program Files\\x", "C:\\b"}},
      {"\"C:\\semi;colon\";D:\\", {"C:\\semi;colon", "D:\\"}},
      {"C:\\par\"tly;quo\"ted", {"C:\\partly;quoted"}},
      {"\"\";C:\\a", {"C:\\a"}},
      {" C:\\blank ", {" C:\\blank "}},
  };
  // Quotes are removed and a semicolon inside them stays in the folder, even when the quotes open
  // and close partway through an entry. An empty quoted entry yields nothing, and blanks around an
  // entry are kept.
  for (const auto& c : cases) EXPECT_EQ(path_folders(c.path), c.want) << c.path;
}

TEST(FirstLine, FirstLineTrimmedEvenWhenBlank) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"\nv1.0", ""},
      {"  v22.19.0\r\n", "v22.19.0"},
      {"a\nb", "a"},
      {"go version go1.22.1 windows/amd64\r\nmore", "go version go1.22.1 windows/amd64"},
      {"\xC2\xA0x y\xE3\x80\x80\r\n", "x y"},  // no-break and ideographic spaces
      {"\t \r\n", ""},
  };
  // Only the text before the first newline counts, so a text that starts with a newline gives ""
  // even though a later line has text. The trimming also removes \r and tabs.
  for (const auto& c : cases) EXPECT_EQ(first_line(c.text), c.want) << c.text;
}

TEST(ReadTextFile, WholeUtf8TextOrNothing) {
  TestEnv env;
  // Valid content comes back byte for byte, with CRLF kept. An empty file gives "", while invalid
  // or cut-off bytes, a missing file or a folder give nullopt.
  EXPECT_EQ(read_text_file(env.write("ok.txt", "\xE4\xB8\xAD\r\nline\n")),
            "\xE4\xB8\xAD\r\nline\n");
  EXPECT_EQ(read_text_file(env.write("empty.txt", "")), "");
  EXPECT_EQ(read_text_file(env.write("bad.txt", "abc\xFF\xFE")), std::nullopt);
  EXPECT_EQ(read_text_file(env.write("cut.txt", "\xE4\xB8")), std::nullopt);
  EXPECT_EQ(read_text_file(env.home() / "missing.txt"), std::nullopt);
  EXPECT_EQ(read_text_file(env.home()), std::nullopt);
}

// A wrong byte is found wherever it falls in a long ASCII run, and a right
// sequence is taken there.
TEST(IsUtf8, WrongBytesAfterAnyLengthOfAscii) {
  const struct {
    const char* tail;
    bool utf8;
  } tails[] = {
      {"\xE4\xB8\xAD", true},  {"\xF0\x9F\x98\x80x", true}, {"\xFF", false},
      {"\x80", false},         {"\xE4\xB8", false},         {"\xC0\x80", false},
      {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
  };
  // Prefix lengths 0 to 17 put each tail at 18 different offsets, and each combination is checked
  // with and without ASCII after it: 18 × 8 × 2 = 288 checks.
  for (std::size_t ascii = 0; ascii <= 17; ++ascii) {
    for (std::size_t k = 0; k < std::size(tails); ++k) {
      for (const std::string after : {"", "plain ascii after it"}) {
        const std::string text = std::string(ascii, 'a') + tails[k].tail + after;
        EXPECT_EQ(is_utf8(text), tails[k].utf8)
            << ascii << " ASCII bytes, then tail " << k << ", then \"" << after << '"';
      }
    }
  }
}

TEST(HomeDir, ProfileFolderOrItsErrorText) {
  TestEnv env;
  EXPECT_EQ(home_dir().value(), env.home());
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  // With both USERPROFILE and HOME unset, home_dir reports this fixed text as its error rather
  // than a folder.
  EXPECT_EQ(home_dir().error(), "无法读取当前用户目录");
}

TEST(RunWithTimeout, ReturnsExitCodeAndBothStreams) {
  TestEnv env;
  const fs::path fake = env.install_fake(
      "talker",
      {{"args", {"a b", "c"}}, {"stdout", "out text"}, {"stderr", "err text"}, {"exit", 3}});
  // The ChildSpec fields given in order are program, arguments, environment changes, working
  // folder and flags. The argument "a b" must reach the fake as one argument, not two.
  auto run = run_with_timeout({to_utf8(fake), {"a b", "c"}, {}, {}, os::kNoWindow}, 10);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->out, "out text");
  EXPECT_EQ(run->err, "err text");
  const auto calls = env.calls("talker");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"], Json::array({"a b", "c"}));
}

TEST(RunWithTimeout, NameIsLookedUpOnPathAndEnvironmentChangesReachTheChild) {
  TestEnv env;
  env.install_fake("named", {{"args", Json::array()}});
  env.set("PARVO_TEST_DROPPED", "gone");
  const fs::path work = env.root() / "work";
  fs::create_directories(work);
  // "named" is a bare name, so it can only be found through a PATH search. The spec's PATH lists
  // env.bin().
  os::ChildSpec spec{"named", {}, {}, to_utf8(work), os::kNoWindow};
  // A value sets a variable for the child only, and nullopt removes one the child would otherwise
  // get from this process, like PARVO_TEST_DROPPED set just above.
  spec.env = {{"PARVO_TEST_ADDED", "v1"},
              {"PARVO_TEST_DROPPED", std::nullopt},
              {"PATH", "C:\\Windows;" + to_utf8(env.bin())}};
  auto run = run_with_timeout(spec, 10);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->exit_code, 0);
  const auto calls = env.calls("named");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["env"].value("PARVO_TEST_ADDED", ""), "v1");
  EXPECT_FALSE(calls[0]["env"].contains("PARVO_TEST_DROPPED"));
  EXPECT_EQ(calls[0]["env"].value("PATH", ""), "C:\\Windows;" + to_utf8(env.bin()));
  EXPECT_EQ(fs::path(calls[0]["cwd"].get<std::string>()), work);
}

TEST(RunWithTimeout, MissingProgramFailsWithoutTimingOut) {
  TestEnv env;
  for (const std::string& program :
       std::vector<std::string>{"no-such-program", to_utf8(env.bin() / "absent.exe"), ""}) {
    // The 5-second limit is never reached: a bare name not on PATH, an absolute path to no file,
    // and an empty name each fail at once as RunFailure::failed.
    auto run = run_with_timeout({program, {}, {}, {}, os::kNoWindow}, 5);
    ASSERT_FALSE(run.has_value()) << program;
    EXPECT_EQ(run.error(), os::RunFailure::failed) << program;
    // The system's text for it, as a detached start of the same program gives.
    EXPECT_FALSE(run.error().message.empty()) << program;
    EXPECT_EQ(run.error().message, os::spawn_detached({program, {}, {}, {}, 0}).error());
  }
}

TEST(RunWithTimeout, ChildStillRunningAtTheLimitIsKilled) {
  TestEnv env;
  const fs::path fake = env.install_fake(
      "sleeper", {{"args", Json::array()}, {"sleep_ms", 20000}, {"stdout", "late"}});
  const auto start = Clock::now();
  auto run = run_with_timeout({to_utf8(fake), {}, {}, {}, os::kNoWindow}, 1);
  const auto elapsed = Clock::now() - start;
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error(), os::RunFailure::timed_out);
  // Elapsed time of at least 1 s shows the full limit was waited. Under 10 s shows the 20-second
  // sleeper was killed, not waited for.
  EXPECT_GE(elapsed, std::chrono::seconds(1));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// A child that starts a program (as a shim starts node) and then hangs or
// ends; the program writes its id to `pid_file` and runs on for a minute.
fs::path launcher(TestEnv& env, const fs::path& pid_file, int launcher_sleep_ms) {
  // "started" writes its process id to pid_file and sleeps 60 s. "launcher" spawns it and then
  // sleeps launcher_sleep_ms, so 0 means it exits right after spawning.
  const fs::path started = env.install_fake(
      "started", {{"args", Json::array()}, {"pid_file", to_utf8(pid_file)}, {"sleep_ms", 60000}});
  return env.install_fake(
      "launcher",
      {{"args", Json::array()}, {"spawn", to_utf8(started)}, {"sleep_ms", launcher_sleep_ms}});
}

TEST(RunWithTimeout, TimedOutChildEndsWithEverythingItStarted) {
  TestEnv env;
  const fs::path pid_file = env.root() / "started.pid";
  const fs::path program = launcher(env, pid_file, 60000);
  // Long enough for both programs to start under Wine on a busy machine.
  auto run = run_with_timeout({to_utf8(program), {}, {}, {}, os::kNoWindow}, 10);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error(), os::RunFailure::timed_out);
  // A zero wait means the id must already be in the file when run_with_timeout returns, which the
  // 10-second limit allows.
  const auto pid = testing::read_pid(pid_file, std::chrono::seconds(0));
  ASSERT_TRUE(pid.has_value()) << "the started program did not run within the limit";
  const bool ended = testing::process_ends(*pid, std::chrono::seconds(10));
  // Ending it by hand keeps a surviving program from running on for the rest of its minute after a
  // failure.
  if (!ended) testing::end_process(*pid);
  EXPECT_TRUE(ended) << "the program the child started outlived the limit";
}

TEST(RunWithTimeout, ChildEndingOnItsOwnLeavesWhatItStartedRunning) {
  TestEnv env;
  const fs::path pid_file = env.root() / "started.pid";
  const fs::path program = launcher(env, pid_file, 0);
  auto run = run_with_timeout({to_utf8(program), {}, {}, {}, os::kNoWindow}, 30);
  ASSERT_TRUE(run.has_value());
  // Here the launcher may exit before "started" writes its id, so the read may wait up to 30 s.
  const auto pid = testing::read_pid(pid_file, std::chrono::seconds(30));
  ASSERT_TRUE(pid.has_value());
  // A service the program started (a daemon, a language server) is its own
  // business; a short look is enough to see it was not ended with the run.
  EXPECT_FALSE(testing::process_ends(*pid, std::chrono::milliseconds(500)));
  // Without this the started program would outlive the test by up to 60 s.
  testing::end_process(*pid);
}

TEST(RunWithTimeout, ChildWritingMoreThanAPipeHoldsIsDrainedAndEndsOnItsOwn) {
  TestEnv env;
  const std::string kib(1024, 'x');
  // 1024 writes of 1 KiB make 1,048,576 bytes on stdout, plus 200,000 on stderr, more than a pipe
  // holds. Unless both streams are read while the child runs, it blocks and the 60-second limit
  // kills it.
  const fs::path fake = env.install_fake("chatty", {{"args", Json::array()},
                                                    {"stdout", kib},
                                                    {"repeat", 1024},
                                                    {"stderr", std::string(200000, 'e')}});
  auto run = run_with_timeout({to_utf8(fake), {}, {}, {}, os::kNoWindow}, 60);
  ASSERT_TRUE(run.has_value()) << "blocked on a full pipe until killed";
  EXPECT_EQ(run->out.size(), 1024u * 1024u);
  EXPECT_EQ(run->err.size(), 200000u);
}

// The child's exit is waited for, not only its output: one that closes both
// pipes and runs on is still waited for, its output and exit code kept, and
// one that runs on past the limit after closing them is still ended there.
TEST(RunWithTimeout, ChildThatClosesItsOutputAndRunsOnIsWaitedFor) {
  // This takes a POSIX shell, and it skips on Windows.
  if (testing::kWindows) GTEST_SKIP() << "the process handle is waited for there";
  const struct {
    const char* script;
    std::chrono::milliseconds limit;
    std::optional<int> exit_code;  // nothing: timed out
  } cases[] = {
      {"echo hi; exec >&- 2>&-; sleep 0.3; exit 3", std::chrono::seconds(60), 3},
      {"exec >&- 2>&-; sleep 30", std::chrono::milliseconds(300), std::nullopt},
  };
  for (const auto& c : cases) {
    // run_captured takes its limit as a duration, here in milliseconds.
    const auto run = os::run_captured({"/bin/sh", {"-c", c.script}, {}, {}, 0}, c.limit);
    if (c.exit_code) {
      ASSERT_TRUE(run.has_value()) << c.script;
      EXPECT_EQ(run->exit_code, *c.exit_code);
      EXPECT_EQ(run->out, "hi\n");
    } else {
      ASSERT_FALSE(run.has_value()) << c.script;
      EXPECT_EQ(run.error(), os::RunFailure::timed_out);
    }
  }
}

TEST(RunWithTimeout, OutputBeyondTheLimitIsDrainedAndDropped) {
  TestEnv env;
  const fs::path fake = env.install_fake("flood", {{"args", Json::array()},
                                                   {"stdout", std::string(1024, 'x')},
                                                   {"repeat", 16 * 1024},
                                                   {"stderr", std::string(100000, 'e')},
                                                   {"exit", 4}});
  os::ChildSpec spec{to_utf8(fake), {}, {}, {}, os::kNoWindow};
  // Each stream keeps only its first 4096 bytes. The remaining 16 MiB of stdout and 95,904 bytes
  // of stderr are still read and dropped, so the child exits with 4 on its own.
  spec.output_limit = 4096;
  auto run = run_with_timeout(spec, 60);
  ASSERT_TRUE(run.has_value()) << "blocked on a full pipe until killed";
  EXPECT_EQ(run->exit_code, 4);
  EXPECT_EQ(run->out, std::string(4096, 'x'));
  EXPECT_EQ(run->err, std::string(4096, 'e'));
}

}  // namespace
}  // namespace parvo
