// The harness web commands against fake cmd, dsh, tasklist, taskkill and
// netstat programs and a port of the test's own standing in for 3080.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/dispatch_command.hpp"
#include "core/process.hpp"
#include "core/tool_path.hpp"
#include "core/utf8_path.hpp"
#include "lifecycle/harness_state.hpp"
#include "lifecycle/lifecycle_commands.hpp"
#include "lifecycle/lifecycle_support.hpp"
#include "support/call_command.hpp"
#include "support/port_holder.hpp"

namespace parvo {
namespace {

using namespace std::chrono_literals;
using testing::TestEnv;
namespace fs = std::filesystem;

constexpr const char* kUrl = "http://127.0.0.1:3080";
constexpr const char* kNoTasks =
    "INFO: No tasks are running which match the specified criteria.\r\n";
constexpr const char* kNotInstalled =
    "未检测到 DeepSeek Harness（dsh），请先在工具卡片点「安装」或「修复」。";
constexpr const char* kExternalRefusal =
    "检测到端口 3080 被非 Parvo 启动的 Harness 占用，无法自动重启。请先手动关闭它，再重试。";

HarnessWebStatus running(std::optional<std::uint32_t> pid, bool managed) {
  return {"running", kUrl, pid, managed};
}
HarnessWebStatus stopped() {
  return {"stopped", kUrl, std::nullopt, false};
}

void expect_status(const Result<HarnessWebStatus>& got, const HarnessWebStatus& want) {
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->state, want.state);
  EXPECT_EQ(got->url, want.url);
  EXPECT_EQ(got->pid, want.pid);
  EXPECT_EQ(got->managed_by_parvo, want.managed_by_parvo);
}

void expect_close(const Result<HarnessCloseResult>& got, bool closed, bool released, bool managed,
                  const std::string& message) {
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->closed, closed);
  EXPECT_EQ(got->port_released, released);
  EXPECT_EQ(got->managed_by_parvo, managed);
  EXPECT_EQ(got->message, message);
}

// A server on the port that is not Parvo's: a stop leaves it, a restart and a
// close without the external flag are refused.
void expect_left_alone_as_external() {
  expect_status(stop_deepseek_harness_web(), stopped());
  auto restart = restart_deepseek_harness_web("sk-1");
  ASSERT_FALSE(restart);
  EXPECT_EQ(restart.error(), kExternalRefusal);
  expect_close(
      close_deepseek_harness_web(false), false, false, false,
      "端口 3080 被非 Parvo 启动的 Harness 占用。为安全起见未自动关闭；如需关闭请手动结束该进程。");
}

class HarnessWeb : public ::testing::Test {
 protected:
  void SetUp() override {
    timings.port = port.port();
    timings.poll_pause = 5ms;
    timings.replace_pause = 5ms;
    timings.close_pause = 5ms;
    reset_harness_for_testing(timings);
    env.install_fake("dsh");
    // The stand-in for cmd running "dsh web" runs on until the test ends it.
    env.write("served", "");
    env.install_fake("cmd", {{"args", {"/D", "/S", "/C"}},
                             {"hold",
                              {{"path", to_utf8(env.home() / "served")},
                               {"ready", to_utf8(env.home() / "served.ready")},
                               {"release", to_utf8(env.home() / "served.end")},
                               {"ms", 120'000}}},
                             {"script_mark", true}});
    // Where a server that ended on its own leaves its mark.
    env.set("PARVO_SCRIPT", to_utf8(env.home() / "server"));
    env.install_fake("taskkill", {{"args", Json::array({"/PID"})}});
    tasklist_says(kNoTasks);
  }
  void TearDown() override {
    end_servers();  // also those that were forgotten while they ran
    reset_harness_for_testing();
  }

  // Every server started so far ends on its own, as one closed by its user.
  void end_servers() { env.write("served.end", ""); }

  // Ends the one server that was forgotten while it ran and waits until it
  // has gone, so that nothing of the test outlives it.
  void end_forgotten_server() {
    end_servers();
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(env.home() / "server.started") && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(fs::exists(env.home() / "server.started"));
  }

  void retime() { reset_harness_for_testing(timings); }
  void tasklist_says(const std::string& out) {
    env.install_fake("tasklist", {{"args", Json::array({"/FI"})}, {"stdout", out}});
  }
  void tasklist_lists(std::uint32_t pid) {
    tasklist_says("\"cmd.exe\",\"" + std::to_string(pid) + "\",\"Console\",\"1\",\"4,120 K\"\r\n");
  }
  std::size_t runs(const std::string& name) const { return env.calls(name).size(); }

  // Starts with the port opening once cmd has run, as "dsh web" would; the
  // started server is then listed by tasklist.
  std::uint32_t start_served(const std::string& key) {
    const std::size_t before = runs("cmd");
    std::jthread server([&] {
      testing::wait_for_calls(env, "cmd", before + 1);
      port.listen();
    });
    auto got = start_deepseek_harness_web(key);
    EXPECT_TRUE(got) << got.error();
    if (!got || !got->pid) return 0;
    expect_status(got, running(got->pid, true));
    tasklist_lists(*got->pid);
    return *got->pid;
  }

  // Starts a server that never opens its port.
  std::uint32_t start_silent(const std::string& key) {
    timings.start_deadline = 50ms;
    retime();
    auto got = start_deepseek_harness_web(key);
    EXPECT_TRUE(got) << got.error();
    if (!got || !got->pid) return 0;
    tasklist_lists(*got->pid);
    return *got->pid;
  }

  TestEnv env;
  testing::PortHolder port;
  HarnessTimings timings;
};

TEST_F(HarnessWeb, NothingRunning) {
  expect_status(get_harness_web_status(), stopped());
  expect_status(stop_deepseek_harness_web(), stopped());
  for (bool external : {false, true}) {
    expect_close(close_deepseek_harness_web(external), false, true, false,
                 "Harness Web 当前未在运行。");
  }
  EXPECT_EQ(runs("tasklist"), 0u);  // nothing remembered: nothing to ask about
  EXPECT_EQ(runs("taskkill"), 0u);
  EXPECT_EQ(testing::call_command("get_harness_web_status"),
            (testing::Answer{true, R"({"state":"stopped","url":"http://127.0.0.1:3080","pid":null,)"
                                   R"("managedByParvo":false,"error":null})"}));
}

TEST_F(HarnessWeb, ExternalServerIsLeftAlone) {
  port.listen();
  env.install_fake("netstat", {{"args", {"-ano", "-p", "TCP"}}});
  expect_status(get_harness_web_status(), running(std::nullopt, false));
  expect_status(start_deepseek_harness_web("sk-1"), running(std::nullopt, false));
  expect_left_alone_as_external();
  EXPECT_EQ(runs("cmd"), 0u);
  EXPECT_EQ(runs("taskkill"), 0u);
  EXPECT_EQ(runs("netstat"), 0u);
  expect_status(get_harness_web_status(), running(std::nullopt, false));
}

TEST_F(HarnessWeb, RefusedKeys) {
  const struct {
    std::string key;
    std::string error;
  } cases[] = {
      {"", "请先填写 Harness 密钥"},
      {" \t\r\n ", "请先填写 Harness 密钥"},
      {"\xe3\x80\x80", "请先填写 Harness 密钥"},  // an ideographic space
      {"sk-a\nset X=1", "Harness 密钥不能包含控制字符"},
      {"sk-a\tb", "Harness 密钥不能包含控制字符"},
      {std::string("sk-a\0b", 6), "Harness 密钥不能包含控制字符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto got = start_deepseek_harness_web(c.key);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.error);
  }
  EXPECT_EQ(runs("cmd"), 0u);
}

TEST_F(HarnessWeb, StartRunsDshWebWithTheKeyInTheEnvironmentOnly) {
  const std::uint32_t pid = start_served("  sk-secret  ");
  const auto calls = env.calls("cmd");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"], Json::array({"/D", "/S", "/C", "dsh web"}));
  EXPECT_EQ(calls[0]["env"]["PARVO_DSH_API_KEY"], "sk-secret");
  // The dsh that detection found comes first: the server is that copy.
  const std::string path = calls[0]["env"]["PATH"];
  EXPECT_TRUE(path.starts_with(safe_path("") + ";" + to_utf8(env.bin()) + ";")) << path;
  EXPECT_EQ(fs::canonical(to_path(calls[0]["cwd"].get<std::string>())), fs::canonical(env.home()));
  expect_status(get_harness_web_status(), running(pid, true));
  const auto asked = env.calls("tasklist");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["args"],
            Json::array({"/FI", "PID eq " + std::to_string(pid), "/NH", "/FO", "CSV"}));
}

TEST_F(HarnessWeb, StartAgainWithTheSameKeyKeepsTheServer) {
  const std::uint32_t pid = start_served("sk-1");
  expect_status(start_deepseek_harness_web(" sk-1"), running(pid, true));
  EXPECT_EQ(runs("cmd"), 1u);
  EXPECT_EQ(runs("taskkill"), 0u);
}

// The kept server is ready only once its port answers: a second press of
// start while it is still silent is answered "starting", as the first was.
TEST_F(HarnessWeb, StartAgainWhileTheServerIsSilentIsStillStarting) {
  const std::uint32_t pid = start_silent("sk-1");
  ASSERT_NE(pid, 0u);
  expect_status(start_deepseek_harness_web("sk-1"), HarnessWebStatus{"starting", kUrl, pid, true});
  port.listen();
  expect_status(start_deepseek_harness_web("sk-1"), running(pid, true));
  EXPECT_EQ(runs("cmd"), 1u);
  EXPECT_EQ(runs("taskkill"), 0u);
}

TEST_F(HarnessWeb, StartWithAnotherKeyReplacesTheServer) {
  const std::uint32_t first = start_served("sk-1");
  auto got = start_deepseek_harness_web("sk-2");  // the port is still open: answered at once
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->pid);
  expect_status(got, running(got->pid, true));
  const auto killed = env.calls("taskkill");
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0]["args"], Json::array({"/PID", std::to_string(first), "/T", "/F"}));
  const auto calls = testing::wait_for_calls(env, "cmd", 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1]["env"]["PARVO_DSH_API_KEY"], "sk-2");
  // The new server is the one remembered now.
  tasklist_lists(*got->pid);
  expect_status(get_harness_web_status(), running(got->pid, true));
}

TEST_F(HarnessWeb, StartFailures) {
  fs::remove(env.program_path("dsh"));
  auto missing = start_deepseek_harness_web("sk-1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kNotInstalled);
  EXPECT_EQ(runs("cmd"), 0u);

  env.install_fake("dsh");
  env.install_unstartable("cmd");
  auto unstartable = start_deepseek_harness_web("sk-1");
  ASSERT_FALSE(unstartable);
  EXPECT_TRUE(unstartable.error().starts_with("启动 Harness Web 失败: ")) << unstartable.error();

  // Neither failure left a server behind to ask about.
  expect_status(get_harness_web_status(), stopped());
  EXPECT_EQ(runs("tasklist"), 0u);
}

TEST_F(HarnessWeb, SlowServerIsStartingThenRunning) {
  const std::uint32_t pid = start_silent("sk-1");
  ASSERT_NE(pid, 0u);
  EXPECT_EQ(runs("tasklist"), 0u);
  // The process lives, but nothing answers yet: still starting, as its own.
  expect_status(get_harness_web_status(), HarnessWebStatus{"starting", kUrl, pid, true});
  port.listen();
  expect_status(get_harness_web_status(), running(pid, true));
}

TEST_F(HarnessWeb, StartingAnswerCarriesThePid) {
  timings.start_deadline = 50ms;
  retime();
  auto got = start_deepseek_harness_web("sk-1");
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->pid);
  expect_status(got, HarnessWebStatus{"starting", kUrl, got->pid, true});
}

TEST_F(HarnessWeb, ServerEndedFromOutsideIsForgotten) {
  start_silent("sk-1");
  tasklist_says(kNoTasks);
  expect_status(get_harness_web_status(), stopped());
  expect_status(get_harness_web_status(), stopped());
  EXPECT_EQ(runs("tasklist"), 1u);  // forgotten after the first look

  // What holds the port now is somebody else's.
  port.listen();
  expect_status(get_harness_web_status(), running(std::nullopt, false));
  end_forgotten_server();
}

// Waits, within a generous bound, for the status to stop naming `pid` as
// Parvo's own server.
Result<HarnessWebStatus> status_once_gone(std::uint32_t pid) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    auto got = get_harness_web_status();
    if (!got || got->pid != pid || std::chrono::steady_clock::now() >= until) return got;
    std::this_thread::sleep_for(5ms);
  }
}

// The started server ends while its id is still listed (by a process that
// took it over) and the port answers (somebody else's server): nothing of
// that is Parvo's, and no command ends it.
TEST_F(HarnessWeb, AnEndedServersIdAndPortAreNotParvos) {
  const std::uint32_t pid = start_served("sk-1");
  ASSERT_NE(pid, 0u);
  expect_status(get_harness_web_status(), running(pid, true));
  end_servers();
  expect_status(status_once_gone(pid), running(std::nullopt, false));

  env.install_fake("netstat", {{"args", {"-ano", "-p", "TCP"}}});  // lists no listener
  expect_left_alone_as_external();
  expect_close(close_deepseek_harness_web(true), false, false, false,
               "无法确定占用端口 3080 的进程，请手动在任务管理器中关闭。");
  EXPECT_EQ(runs("taskkill"), 0u);
  EXPECT_EQ(runs("cmd"), 1u);
}

// A server that ends before its port opens was never up: the start does not
// answer it as Parvo's own "starting" server.
TEST_F(HarnessWeb, AServerThatEndsAtOnceIsNotReportedAsStarting) {
  env.install_fake("cmd", {{"args", {"/D", "/S", "/C"}}});  // ends at once
  expect_status(start_deepseek_harness_web("sk-1"), stopped());
  EXPECT_EQ(runs("cmd"), 1u);
  expect_status(get_harness_web_status(), stopped());
  EXPECT_EQ(runs("tasklist"), 0u);  // nothing held any more to ask about
}

TEST_F(HarnessWeb, TasklistMissingForgetsNothing) {
  const std::uint32_t pid = start_served("sk-1");
  env.install_unstartable("tasklist");
  expect_status(get_harness_web_status(), running(std::nullopt, false));
  tasklist_lists(pid);
  expect_status(get_harness_web_status(), running(pid, true));
}

TEST_F(HarnessWeb, StopEndsTheOwnServer) {
  const std::uint32_t pid = start_silent("sk-1");
  expect_status(stop_deepseek_harness_web(), stopped());
  const auto killed = env.calls("taskkill");
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0]["args"], Json::array({"/PID", std::to_string(pid), "/T", "/F"}));
  expect_status(get_harness_web_status(), stopped());
  EXPECT_EQ(runs("tasklist"), 1u);
}

TEST_F(HarnessWeb, RestartWithAnEmptyKeyStopsThenRefuses) {
  start_served("sk-1");
  auto got = restart_deepseek_harness_web("  ");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "请先填写 Harness 密钥");
  EXPECT_EQ(runs("taskkill"), 1u);
  EXPECT_EQ(runs("cmd"), 1u);
}

TEST_F(HarnessWeb, RestartWhileNothingRunsStarts) {
  std::jthread server([&] {
    testing::wait_for_calls(env, "cmd");
    port.listen();
  });
  auto got = restart_deepseek_harness_web("sk-1");
  ASSERT_TRUE(got) << got.error();
  expect_status(got, running(got->pid, true));
  EXPECT_EQ(runs("cmd"), 1u);
  EXPECT_EQ(runs("taskkill"), 0u);
}

TEST_F(HarnessWeb, RestartReplacesTheOwnServerWithTheSameKey) {
  const std::uint32_t first = start_silent("sk-1");
  auto got = restart_deepseek_harness_web("sk-1");
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->pid);
  expect_status(got, HarnessWebStatus{"starting", kUrl, got->pid, true});
  const auto killed = env.calls("taskkill");
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0]["args"][1], std::to_string(first));
  EXPECT_EQ(testing::wait_for_calls(env, "cmd", 2).size(), 2u);
}

// A restart holds the harness lock through its pause: a close in that gap
// waits and then finds the new server, instead of answering that nothing
// runs while the server starts anyway.
TEST_F(HarnessWeb, ACloseDuringARestartWaitsForIt) {
  timings.replace_pause = 2s;
  start_silent("sk-1");
  auto restart =
      std::async(std::launch::async, [] { return restart_deepseek_harness_web("sk-1"); });
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (runs("taskkill") == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(runs("taskkill"), 1u);  // the old server is gone, the pause runs
  auto close = std::async(std::launch::async, [] { return close_deepseek_harness_web(false); });
  while (harness_state().waiting == 0 && close.wait_for(5ms) == std::future_status::timeout &&
         std::chrono::steady_clock::now() < until) {
  }
  EXPECT_EQ(harness_state().waiting, 1);
  EXPECT_EQ(close.wait_for(0ms), std::future_status::timeout);
  auto restarted = restart.get();
  ASSERT_TRUE(restarted) << restarted.error();
  EXPECT_EQ(testing::wait_for_calls(env, "cmd", 2).size(), 2u);  // the new server started
  close.get();
  end_forgotten_server();
}

TEST_F(HarnessWeb, CloseOwnServer) {
  start_silent("sk-1");
  expect_close(close_deepseek_harness_web(true), true, true, true,
               "已关闭由 Parvo 启动的 Harness Web。");
  EXPECT_EQ(runs("taskkill"), 1u);

  timings.start_deadline = 20s;
  retime();
  start_served("sk-2");  // its port stays open: the fake does not end the listener
  expect_close(close_deepseek_harness_web(false), true, false, true,
               "已关闭由 Parvo 启动的 Harness Web。");
  EXPECT_EQ(runs("taskkill"), 2u);
  EXPECT_EQ(runs("netstat"), 0u);
}

// netstat output with a listener on a port whose text begins with ours and
// one on ours.
std::string netstat_listing(std::uint16_t port) {
  const std::string p = std::to_string(port);
  return "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        "
         "State           PID\r\n"
         "  TCP    0.0.0.0:" +
         p +
         "0        0.0.0.0:0              LISTENING       1111\r\n"
         "  TCP    127.0.0.1:50000        127.0.0.1:" +
         p +
         "        ESTABLISHED     2222\r\n"
         "  TCP    0.0.0.0:" +
         p + "         0.0.0.0:0              LISTENING       4242\r\n";
}

// taskkill runs, but the listener stays (taskkill refused, as for a server
// run as administrator): the message says it is still there.
TEST_F(HarnessWeb, CloseExternalWithConsentEndsTheListener) {
  port.listen();
  env.install_fake("taskkill",
                   {{"args", Json::array({"/PID"})},
                    {"stderr", "错误: 无法终止 PID 为 4242 的进程。\r\n原因: 拒绝访问。\r\n"},
                    {"exit", 1}});
  env.install_fake("netstat",
                   {{"args", {"-ano", "-p", "TCP"}}, {"stdout", netstat_listing(port.port())}});
  expect_close(
      close_deepseek_harness_web(true), false, false, false,
      "未能关闭占用端口 3080 的进程 (PID 4242)，端口仍被占用。请手动在任务管理器中结束该进程。");
  const auto asked = env.calls("netstat");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["args"], Json::array({"-ano", "-p", "TCP"}));
  const auto killed = env.calls("taskkill");
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0]["args"], Json::array({"/PID", "4242", "/T", "/F"}));
}

TEST_F(HarnessWeb, CloseExternalReportsThePortFreedByTaskkill) {
  timings.close_pause = 3s;  // room for the stand-in listener to go
  retime();
  port.listen();
  env.install_fake("netstat",
                   {{"args", {"-ano", "-p", "TCP"}}, {"stdout", netstat_listing(port.port())}});
  std::jthread listener([&] {
    testing::wait_for_calls(env, "taskkill");
    port.close();
  });
  expect_close(close_deepseek_harness_web(true), true, true, false,
               "已按你的确认关闭占用端口 3080 的进程 (PID 4242)。");
}

TEST_F(HarnessWeb, CloseExternalWithoutAListener) {
  port.listen();
  const std::string p = std::to_string(port.port());
  for (const std::string& listing :
       {std::string(
            "  Proto  Local Address          Foreign Address        State           PID\r\n"),
        "  TCP    0.0.0.0:" + p + "0        0.0.0.0:0              LISTENING       1111\r\n"}) {
    env.install_fake("netstat", {{"args", {"-ano", "-p", "TCP"}}, {"stdout", listing}});
    expect_close(close_deepseek_harness_web(true), false, false, false,
                 "无法确定占用端口 3080 的进程，请手动在任务管理器中关闭。");
  }
  env.install_unstartable("netstat");  // netstat cannot run: no listener known either
  expect_close(close_deepseek_harness_web(true), false, false, false,
               "无法确定占用端口 3080 的进程，请手动在任务管理器中关闭。");
  EXPECT_EQ(runs("taskkill"), 0u);
}

TEST_F(HarnessWeb, CommandsRunOneAtATime) {
  timings.start_deadline = 60s;  // the start waits for the port below
  retime();
  auto start = std::async(std::launch::async, [] { return start_deepseek_harness_web("sk-1"); });
  testing::wait_for_calls(env, "cmd");  // the start now waits for the port, holding the lock
  auto status = std::async(std::launch::async, [] { return get_harness_web_status(); });
  // Without the lock the status would run on and answer; with it, it waits.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (harness_state().waiting == 0 && status.wait_for(5ms) == std::future_status::timeout &&
         std::chrono::steady_clock::now() < until) {
  }
  EXPECT_EQ(harness_state().waiting, 1);
  EXPECT_EQ(status.wait_for(0ms), std::future_status::timeout);
  EXPECT_EQ(runs("tasklist"), 0u);
  port.listen();
  auto started = start.get();
  ASSERT_TRUE(started) << started.error();
  // The status ran after the start had remembered its server.
  expect_status(status.get(), running(std::nullopt, false));
  EXPECT_EQ(runs("tasklist"), 1u);
  end_forgotten_server();
}

// The window's thread hands the page's calls to dispatch_command: a start that
// waits for its server must not hold that thread, or nothing repaints and no
// other call is taken meanwhile.
TEST_F(HarnessWeb, AStartThatWaitsLeavesTheCallerFree) {
  timings.start_deadline = 60s;  // the start waits for the port below
  retime();
  auto answered = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto answer = answered->get_future();
  Request r;
  r.name = "start_deepseek_harness_web";
  r.payload.json = Json{{"key", "sk-1"}};
  r.reply = [answered](bool ok, std::string text) { answered->set_value({ok, std::move(text)}); };
  ASSERT_TRUE(dispatch_command(r));  // back while the server is still coming up
  testing::wait_for_calls(env, "cmd");
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  EXPECT_TRUE(testing::call_command("get_claude_roles").ok);  // other calls are taken meanwhile
  port.listen();
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
  const auto [ok, text] = answer.get();
  EXPECT_TRUE(ok) << text;
  EXPECT_NE(text.find(R"("state":"running")"), std::string::npos) << text;
}

// While a start waits for its server, another tool's commands share nothing
// with it: they are answered without waiting for the start to end.
TEST_F(HarnessWeb, AStartThatWaitsDelaysNoOtherToolsCommand) {
  timings.start_deadline = 60s;  // the start waits for the port below
  retime();
  env.install_unstartable("reg");  // no variable set: the conflicts are none
  auto start = std::make_shared<std::promise<bool>>();
  auto started = start->get_future();
  Request r;
  r.name = "start_deepseek_harness_web";
  r.payload.json = Json{{"key", "sk-1"}};
  r.reply = [start](bool ok, std::string) { start->set_value(ok); };
  ASSERT_TRUE(dispatch_command(r));
  testing::wait_for_calls(env, "cmd");  // the start now waits for the port

  auto conflicts = std::async(std::launch::async, [] {
    return testing::call_command("tool_env_conflicts", R"({"toolId":"codex"})");
  });
  ASSERT_EQ(conflicts.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(conflicts.get(), (testing::Answer{true, "[]"}));
  EXPECT_EQ(started.wait_for(0s), std::future_status::timeout);  // still waiting
  port.listen();
  ASSERT_EQ(started.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(started.get());
}

}  // namespace
}  // namespace parvo
