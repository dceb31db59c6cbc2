// The update check against a fake curl, version comparison, and the
// self-update script: what it refuses and the bytes it writes.
#include <gtest/gtest.h>

#include <regex>

#include "core/process.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/app_update_check.hpp"
#include "lifecycle/app_update_script.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "lifecycle/update_settings.hpp"
#include "lifecycle/version_compare.hpp"
#include "support/call_command.hpp"

namespace parvo {
namespace {

using testing::TestEnv;

// The update folder on the server. Download URLs are built by appending a file name or tail to it,
// and run_app_update refuses URLs that fall outside it.
constexpr const char* kFolder = "https://update.parvo.example/updates/parvo/";

// version_is_newer(a, b) is true only when a is strictly greater than b. Going by the cases,
// surrounding whitespace is ignored and leading lower-case "v"s are dropped, even twice. Missing
// parts count as zero, so "1.2" equals "1.2.0". An empty part counts as zero too, so "1..1" beats
// "1.0.0" on its third part. "+2" and " 2 " read as 2, while "-2" and "x" do not.
TEST(VersionIsNewer, ComparesDottedNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  for (const Case& c : {
           Case{"v1.2.10", "1.2.9", true},
           Case{"1.2", "1.2.0", false},
           Case{"1.2.0.1", "1.2", true},
           Case{"1.x", "1.0", false},
           Case{"V2.0", "1.9", false},  // only lower-case "v" is dropped
           Case{"  0.1.71 \t", "0.1.70", true},
           Case{"0.1.70", "0.1.70", false},
           Case{"0.1.69", "0.1.70", false},
           Case{"0.2", "0.1.99", true},
           Case{"vv1", "0.9", true},
           Case{"1.+2", "1.1", true},
           Case{"1. 2 .0", "1.1", true},
           Case{"1.-2", "1.1", false},
           Case{"", "0", false},
           Case{"0.0.1", "", true},
           Case{"18446744073709551615", "18446744073709551614", true},
           Case{"18446744073709551616", "1", false},  // beyond 64 bits reads as 0
           Case{"1..1", "1.0.0", true},
       }) {
    // Both strings are quoted so whitespace in a failing case is visible.
    EXPECT_EQ(version_is_newer(c.a, c.b), c.newer) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

// One manifest printed by the fake curl, and what the check answers.
struct ManifestCase {
  const char* label;
  // Everything curl writes to stdout, including surrounding whitespace.
  std::string stdout_text;
  // Whether the command succeeded, as reported by call_command.
  bool ok;
  std::string answer;  // the UpdateInfo as the page receives it, or the error
};

// Lets gtest print the label instead of the raw bytes when it reports a parameter.
void PrintTo(const ManifestCase& c, std::ostream* os) {
  *os << c.label;
}
class CheckAppUpdate : public ::testing::TestWithParam<ManifestCase> {};

// Goes through call_command like the page does, so `text` is the exact JSON answer. The running
// version there is 0.1.70, as "current" in every answer shows.
TEST_P(CheckAppUpdate, AnswersTheManifest) {
  TestEnv env;
  const auto& c = GetParam();
  // The fake checks these leading arguments and prints stdout_text. The URL that follows is
  // checked in AsksCurlForTheManifestWithATimeStamp.
  env.install_fake("curl", {{"args", {"-s", "-L", "--max-time", "8"}}, {"stdout", c.stdout_text}});
  auto got = testing::call_command("check_app_update");
  // Whether curl ran at all, which the answer's own text does not say.
  EXPECT_EQ(got.ok, c.ok) << env.calls("curl").size() << " curl runs logged";
  // The whole text is compared, so key order and defaults matter. A notes value that is not a
  // string becomes "", a null url becomes "", and a size that is negative, fractional or text
  // becomes 0. Unknown keys such as "extra" are dropped. hasUpdate is version_is_newer(latest,
  // "0.1.70"), so "v0.1.70" is not an update.
  EXPECT_EQ(got.text, c.answer);
}

// Answered when the output is valid JSON but has no non-empty string "version", including output
// that is an array.
const std::string kNoVersion = "检查更新失败：更新信息缺少版本号";
// Answered when the output is not exactly one JSON value: HTML, two values, truncated text or
// nothing at all.
const std::string kNotJson = "检查更新失败：更新信息暂不可用，请稍后重试";

// Each instance is named after its label, for example
// Manifests/CheckAppUpdate.AnswersTheManifest/html_page.
INSTANTIATE_TEST_SUITE_P(
    Manifests, CheckAppUpdate,
    ::testing::Values(
        ManifestCase{
            "newer",
            "\r\n {\"version\":\"0.1.71\",\"url\":\"https://update.parvo.example/updates/"
            "parvo/Parvo_0.1.71.exe\",\"notes\":\"修复若干问题\",\"size\":5000000}\n",
            true,
            R"({"current":"0.1.70","latest":"0.1.71","hasUpdate":true,"notes":"修复若干问题",)"
            R"("url":"https://update.parvo.example/updates/parvo/Parvo_0.1.71.exe","size":5000000})"},
        ManifestCase{
            "same_with_v", R"({"version":"v0.1.70","notes":7,"url":null,"size":0})", true,
            R"({"current":"0.1.70","latest":"v0.1.70","hasUpdate":false,"notes":"","url":"","size":0})"},
        ManifestCase{
            "older", R"({"version":"0.1.9","size":-5})", true,
            R"({"current":"0.1.70","latest":"0.1.9","hasUpdate":false,"notes":"","url":"","size":0})"},
        ManifestCase{
            "fractional_size", R"({"version":"1.0","size":12.5,"extra":true})", true,
            R"({"current":"0.1.70","latest":"1.0","hasUpdate":true,"notes":"","url":"","size":0})"},
        ManifestCase{
            "size_as_text", R"({"version":"1.0","size":"5000000"})", true,
            R"({"current":"0.1.70","latest":"1.0","hasUpdate":true,"notes":"","url":"","size":0})"},
        ManifestCase{"version_number", R"({"version":0.2,"url":"x"})", false, kNoVersion},
        ManifestCase{"version_empty", R"({"version":""})", false, kNoVersion},
        ManifestCase{"version_missing", R"({"url":"x"})", false, kNoVersion},
        ManifestCase{"not_an_object", R"(["0.1.71"])", false, kNoVersion},
        ManifestCase{"html_page", "<html>404 Not Found</html>", false, kNotJson},
        ManifestCase{"two_values", R"({"version":"1"} {"version":"2"})", false, kNotJson},
        ManifestCase{"truncated", R"({"version":"0.1.71","url":"htt)", false, kNotJson},
        ManifestCase{"empty_output", "", false, kNotJson}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CheckAppUpdateRun, AsksCurlForTheManifestWithATimeStamp) {
  TestEnv env;
  env.install_fake(
      "curl", {{"args", {"-s", "-L", "--max-time", "8"}}, {"stdout", R"({"version":"0.1.70"})"}});
  // The direct call takes the running version and answers the UpdateInfo or an error.
  ASSERT_TRUE(check_app_update("0.1.70"));
  auto calls = env.calls("curl");
  ASSERT_EQ(calls.size(), 1u);
  const auto& args = calls[0]["args"];
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "-s");
  EXPECT_EQ(args[1], "-L");
  EXPECT_EQ(args[2], "--max-time");
  EXPECT_EQ(args[3], "8");
  // The fifth argument is latest.json in the update folder, with a ts query of ten or more digits
  // and no leading zero.
  const std::string url = args[4];
  EXPECT_TRUE(std::regex_match(
      url, std::regex(
               R"(https://update\.parvo\.example/updates/parvo/latest\.json\?ts=[1-9][0-9]{9,})")))
      << url;
}

// The notes text contains one byte that is not valid UTF-8, and the check still succeeds.
TEST(CheckAppUpdateRun, AnInvalidByteInTheOutputIsReplacedNotRefused) {
  TestEnv env;
  env.install_fake("curl", {{"args", {"-s", "-L", "--max-time", "8"}},
                            {"stdout_hex",
                             "7b2276657273696f6e223a22302e312e3731222c226e6f746573223a22"
                             "61ff62227d"}});
  auto info = check_app_update("0.1.70");
  ASSERT_TRUE(info) << info.error();
  // The bad byte becomes U+FFFD, whose UTF-8 form is EF BF BD, between the "a" and "b" around it.
  EXPECT_EQ(info->notes,
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_TRUE(info->has_update);
}

// Three ways curl itself can fail: it cannot be started, it exits with an error and prints
// nothing, or it outlasts the time limit.
TEST(CheckAppUpdateRun, FailuresOfCurlItself) {
  {
    // Nothing is installed as curl here, so the check gives the connection error, which differs
    // from kNotJson.
    TestEnv no_curl;
    EXPECT_EQ(check_app_update("0.1.70").error(), "检查更新失败：连不上更新服务器，请稍后重试");
  }
  {
    // An HTTP error or an unreachable server: curl prints nothing and fails.
    TestEnv env;
    // Exit code 22 with empty output gets the same answer as the empty_output manifest.
    env.install_fake("curl", {{"args", {"-s", "-L", "--max-time", "8"}}, {"exit", 22}});
    EXPECT_EQ(check_app_update("0.1.70").error(), kNotJson);
  }
  {
    TestEnv env;
    env.install_fake("curl", {{"args", {"-s", "-L", "--max-time", "8"}},
                              {"sleep_ms", 20000},
                              {"stdout", R"({"version":"9.9"})"}});
    // With a limit of 1 the check gives up long before the fake's 20000 ms sleep ends. The valid
    // manifest is never read, and the answer is the same as when curl is missing.
    EXPECT_EQ(check_app_update_within("0.1.70", 1).error(),
              "检查更新失败：连不上更新服务器，请稍后重试");
  }
}

TEST(UpdateSettings, TheShippedSettingsParse) {
  // The built-in settings must parse, naming exactly this server and a non-empty signer.
  auto s = update_settings();
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->server, "https://update.parvo.example");
  EXPECT_FALSE(s->signer.empty());
}

// The error names the field that was refused. A null "update" is refused as a whole. The server
// must be https with a bare host: no trailing slash, path, user part, empty host or "&". The
// signer must be non-empty and contain no single quote.
TEST(UpdateSettings, RefusesValuesTheChecksCouldNotRelyOn) {
  struct Case {
    const char* update;
    const char* error;
  };
  for (const Case& c : {
           Case{R"(null)", "更新设置无效: update"},
           Case{R"({"signer":"Parvo"})", "更新设置无效: server"},
           Case{R"({"server":"http://update.parvo.example","signer":"Parvo"})",
                "更新设置无效: server"},
           Case{R"({"server":"https://update.parvo.example/","signer":"Parvo"})",
                "更新设置无效: server"},
           Case{R"({"server":"https://update.parvo.example/x","signer":"Parvo"})",
                "更新设置无效: server"},
           Case{R"({"server":"https://a@update.parvo.example","signer":"Parvo"})",
                "更新设置无效: server"},
           Case{R"({"server":"https://","signer":"Parvo"})", "更新设置无效: server"},
           Case{R"({"server":"https://update.parvo.example&x","signer":"Parvo"})",
                "更新设置无效: server"},
           Case{R"({"server":"https://update.parvo.example"})", "更新设置无效: signer"},
           Case{R"({"server":"https://update.parvo.example","signer":""})", "更新设置无效: signer"},
           Case{R"({"server":"https://update.parvo.example","signer":"P'arvo"})",
                "更新设置无效: signer"},
       }) {
    // Each case is wrapped as the value of "update", the shape parse_update_settings reads.
    const std::string text = std::string(R"({"update":)") + c.update + "}";
    auto s = parse_update_settings(text);
    ASSERT_FALSE(s) << c.update;
    EXPECT_EQ(s.error(), c.error) << c.update;
  }
}

// Dots inside a segment or a query are no dot segments.
TEST(RunAppUpdate, AcceptsDotsThatAreNoSegments) {
  TestEnv env;
  // cmd is replaced by the test's fake, so a started update script is only logged.
  env.install_fake("cmd", testing::script_cmd());
  // "v1..2" and "..x" have dots inside a segment, and "../x" sits in the query, so each must
  // start. A size of 0 means unknown.
  for (const std::string tail : {"v1..2/Parvo.exe", "..x/Parvo.exe", "Parvo.exe?from=../x"}) {
    const auto started = run_app_update("0.1.70", "0.1.71", kFolder + tail, 0);
    EXPECT_TRUE(started) << tail << ": " << started.error();
  }
}

// Every case must fail before a script is written or cmd is called, as checked after the loop. A
// URL must be lowercase https and lie below kFolder with a file name. Batch metacharacters,
// spaces, control bytes, non-ASCII spaces, invalid UTF-8 and dot segments with either slash are
// refused. A version must be bare dotted numbers.
TEST(RunAppUpdate, RefusesUrlsAndVersionsThatCouldChangeTheScript) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  struct Case {
    std::string version;
    std::string url;
    const char* error;
  };
  // Most bad URLs differ from this accepted one only by the suffix added to it.
  const std::string good = std::string(kFolder) + "Parvo_0.1.71_x64-setup.exe";
  const char* bad_url = "非法的更新下载地址";
  const char* bad_version = "非法的版本号";
  for (const Case& c : {
           Case{"0.1.71", "http://update.parvo.example/updates/parvo/a.exe", bad_url},
           Case{"0.1.71", "https://other.example/updates/parvo/a.exe", bad_url},
           Case{"0.1.71", "https://update.parvo.example.evil/updates/parvo/a.exe", bad_url},
           Case{"0.1.71", "https://update.parvo.example/updates/other/a.exe", bad_url},
           Case{"0.1.71", "https://update.parvo.example/updates/parvo", bad_url},
           Case{"0.1.71", "HTTPS://update.parvo.example/updates/parvo/a.exe", bad_url},
           Case{"0.1.71", "", bad_url}, Case{"0.1.71", good + "&calc", bad_url},
           Case{"0.1.71", good + "\"", bad_url}, Case{"0.1.71", good + "%TEMP%", bad_url},
           Case{"0.1.71", good + "^", bad_url}, Case{"0.1.71", good + "!x!", bad_url},
           Case{"0.1.71", good + "|x", bad_url}, Case{"0.1.71", good + "<x", bad_url},
           Case{"0.1.71", good + ">x", bad_url}, Case{"0.1.71", good + "(1)", bad_url},
           Case{"0.1.71", good + " x", bad_url}, Case{"0.1.71", good + "\tx", bad_url},
           Case{"0.1.71", good + "\n", bad_url}, Case{"0.1.71", good + "\x7f", bad_url},
           Case{"0.1.71", good + "\xE3\x80\x80", bad_url},  // ideographic space
           Case{"0.1.71", good + "\xC2\xA0", bad_url},      // no-break space
           Case{"0.1.71", good + "\xC2\x9B", bad_url},      // C1 control
           Case{"0.1.71", good + "\xFF", bad_url},
           // Dot segments, which climb out of the update folder.
           Case{"0.1.71", std::string(kFolder) + "../../evil/x.exe", bad_url},
           Case{"0.1.71", std::string(kFolder) + "a/../x.exe", bad_url},
           Case{"0.1.71", std::string(kFolder) + "./x.exe", bad_url},
           Case{"0.1.71", std::string(kFolder) + "a/..", bad_url},
           Case{"0.1.71", std::string(kFolder) + "..\\..\\evil\\x.exe", bad_url},
           Case{"0.1.71-beta", good, bad_version}, Case{"v0.1.71", good, bad_version},
           Case{"", good, bad_version}, Case{"0.1.71 ", good, bad_version},
           Case{"0.1.71&calc", good, bad_version},
           Case{"0.1.71", "https://other.example/a.exe", bad_url},  // the URL is checked first
       }) {
    auto r = run_app_update("0.1.70", c.version, c.url, 5000000);
    ASSERT_FALSE(r) << c.version << " " << c.url;
    EXPECT_EQ(r.error(), c.error) << c.version << " " << c.url;
  }
  // No case may leave a script behind or reach cmd.
  EXPECT_FALSE(std::filesystem::exists(env.temp() / "parvo_self_update.bat"));
  EXPECT_TRUE(env.calls("cmd").empty());
}

// An older installer keeps its valid signature: asked for through the page,
// a version that is not newer than the running one is refused before any
// script is written.
TEST(RunAppUpdate, RefusesAVersionThatIsNotNewerThanTheRunningOne) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  const std::string url = std::string(kFolder) + "Parvo_0.1.69_x64-setup.exe";
  for (const char* version : {"0.1.69", "0.1.70", "0.1.70.0", "0.0.99", "0.1.7"}) {
    SCOPED_TRACE(version);
    const auto answer = testing::call_command(
        "run_app_update", compact(Json{{"version", version}, {"url", url}, {"size", 5000000}}));
    // The refusal quotes both versions with a "v" in front.
    EXPECT_EQ(answer, (testing::Answer{
                          false, std::string("拒绝更新：v") + version + " 不比当前的 v0.1.70 新"}));
  }
  EXPECT_FALSE(std::filesystem::exists(env.temp() / "parvo_self_update.bat"));
  EXPECT_TRUE(env.calls("cmd").empty());
}

// The script with a known size (cleanup lines, exact size) and without one
// (anything above 2 MiB), compared byte for byte.
struct ScriptCase {
  const char* label;
  // 0 means unknown: the script then takes any download above 2 MiB instead of checking the exact
  // size.
  std::uint64_t size;
  // The reference file compared byte for byte with the written script.
  const char* expected;
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.label;
}
class SelfUpdateScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SelfUpdateScript, IsWrittenInGbkAndStartedInAConsole) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  const auto& c = GetParam();
  // The query is part of the URL the script is given.
  const std::string url = std::string(kFolder) + "Parvo_0.1.71_x64-setup.exe?from=app";
  auto answer = testing::call_command(
      "run_app_update", compact(Json{{"version", "0.1.71"}, {"url", url}, {"size", c.size}}));
  ASSERT_TRUE(answer.ok) << answer.text;
  // "true" means the script was written and started.
  EXPECT_EQ(answer.text, "true");
  const auto path = env.temp() / "parvo_self_update.bat";
  testing::expect_bytes_as_file(testing::read_bytes(path), c.expected);

  // The cmd call is waited for, not read once, since it may arrive after the command answers.
  auto calls = testing::wait_for_calls(env, "cmd");
  ASSERT_EQ(calls.size(), 1u);
  testing::expect_script_start(calls[0], path);
  // cmd runs with PATH set to safe_path of the test's bin folder.
  EXPECT_EQ(calls[0]["env"]["PATH"], safe_path(to_utf8(env.bin())));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SelfUpdateScript,
                         ::testing::Values(ScriptCase{"known", 5000000,
                                                      "parvo_self_update_sized.bat"},
                                           ScriptCase{"unknown", 0, "parvo_self_update.bat"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SelfUpdateScript, TheBuilderAnswersTheTextWithoutRunningIt) {
  TestEnv env;
  env.install_fake("cmd", testing::script_cmd());
  auto settings = update_settings();
  ASSERT_TRUE(settings);
  // Arguments: running version, new version, URL, size and settings. The builder only answers
  // text, so no file appears and cmd is never called.
  auto text = app_update_script("0.1.70", "2.0", std::string(kFolder) + "P.exe", 1, *settings);
  ASSERT_TRUE(text) << text.error();
  // The same version names the same file, so a second run resumes it.
  EXPECT_NE(text->find("set \"DEST=%TEMP%\\Parvo_2.0_update.exe\"\r\n"), std::string::npos);
  // With size 1, only a download of exactly one byte sets OK.
  EXPECT_NE(text->find("do if \"%%~zI\"==\"1\" set OK=1\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(env.temp() / "parvo_self_update.bat"));
  EXPECT_TRUE(env.calls("cmd").empty());
}

// The script is written in GBK: letters outside ASCII reach curl as
// percent-escaped UTF-8 ("%%" in the batch file), none of them as "?".
TEST(SelfUpdateScript, LettersOutsideAsciiInTheUrlArePercentEscaped) {
  auto settings = update_settings();
  ASSERT_TRUE(settings);
  auto text =
      app_update_script("0.1.70", "2.0", std::string(kFolder) + "版本/P-한.exe?x=ë", 1, *settings);
  ASSERT_TRUE(text) << text.error();
  // Each UTF-8 byte of those letters appears percent-escaped, with "%" doubled for the batch file.
  EXPECT_NE(text->find("\"" + std::string(kFolder) +
                       "%%E7%%89%%88%%E6%%9C%%AC/P-%%ED%%95%%9C.exe?x=%%C3%%AB\"\r\n"),
            std::string::npos)
      << *text;
  const auto curl = text->find("curl ");
  ASSERT_NE(curl, std::string::npos);
  // The curl line runs from "curl " up to the next newline.
  const std::string line = text->substr(curl, text->find('\n', curl) - curl);
  EXPECT_EQ(os::utf8_to_gbk(line), line);  // ASCII only
}

TEST(SelfUpdateScript, WriteAndStartFailures) {
  const std::string url = std::string(kFolder) + "P.exe";
  {
    TestEnv env;
    env.install_fake("cmd", testing::script_cmd());
    // All three temp variables point to a folder that does not exist, so writing the script fails
    // and cmd is never reached.
    for (const char* name : {"TEMP", "TMP", "TMPDIR"})
      env.set(name, to_utf8(env.root() / "missing"));
    EXPECT_TRUE(run_app_update("0.1.70", "1.0", url, 0).error().starts_with("创建更新脚本失败: "));
    EXPECT_TRUE(env.calls("cmd").empty());
  }
  {
    TestEnv no_cmd;
    // cmd exists but cannot be started, which gives the start error instead of the write error.
    no_cmd.install_unstartable("cmd");
    EXPECT_TRUE(run_app_update("0.1.70", "1.0", url, 0).error().starts_with("启动更新失败: "));
  }
}

}  // namespace
}  // namespace parvo
