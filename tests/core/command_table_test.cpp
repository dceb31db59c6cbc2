/*
 * Tests the command table that turns a name and payload into a call, and the task family that runs
 * command bodies on worker threads. Argument failures are compared as exact texts. Equivalent
 * payloads must give the same answer from the body, and each listed name must be answered. run_job
 * is checked for thrown failures, a body's own failures, refused thread starts and concurrency,
 * through a Waiter that turns the reply callback into a promise. Last, the invoke driver runs as a
 * child process, and its printed output and exit status are checked against the in-process
 * answers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <system_error>
#include <thread>

#include "app/dispatch_command.hpp"
#include "core/process.hpp"
#include "core/task_family.hpp"
#include "support/call_command.hpp"
#include "support/test_env.hpp"

namespace parvo {
namespace {

using testing::Answer;
using testing::call_command;
using testing::call_command_bytes;

// Builds the exact text the argument reader gives for an absent required key. For example,
// missing("toolId", "launch_tool") gives "invalid args `toolId` for command `launch_tool`: command
// launch_tool missing required key toolId", naming the command twice.
std::string missing(const std::string& key, const std::string& cmd) {
  return "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd +
         " missing required key " + key;
}

// One call with its expected ok flag and exact answer text; every row in the table below expects a
// failure.
struct Case {
  const char* name;
  const char* payload;
  bool ok;
  std::string text;
};

// The table shows these rules. "[]" fails like "{}". A wrong JSON type names the key it sits in.
// size must be a non-negative integer that fits u64, so 12.5, -1, -0 and 1e3 (reported as
// `1000.0`) are all refused. Names match exactly, so "Repair" and "repair " are unknown. Roles
// take an object that needs model or a positional array, and a 5-element array is too long.
TEST(CommandTable, ArgumentRulesAndFailureTexts) {
  testing::TestEnv env;
  const Case cases[] = {
      {"launch_tool", "{}", false, missing("toolId", "launch_tool")},
      {"launch_tool", "[]", false, missing("toolId", "launch_tool")},
      {"is_tool_installed", "{}", false, missing("toolId", "is_tool_installed")},
      {"close_deepseek_harness_web", "{}", false,
       missing("closeExternal", "close_deepseek_harness_web")},
      {"close_deepseek_harness_web", R"({"closeExternal":"yes"})", false,
       "invalid args `closeExternal` for command `close_deepseek_harness_web`: invalid type: "
       "string \"yes\", expected a boolean"},
      {"apply_tool_profile", R"({"toolId":"claude","key":"k","model":"m","route":5})", false,
       "invalid args `route` for command `apply_tool_profile`: invalid type: integer `5`, "
       "expected a string"},
      {"apply_tool_profile", R"({"toolId":"claude","model":"m"})", false,
       missing("key", "apply_tool_profile")},
      {"apply_tool_profile", R"({"toolId":"claude","key":"k","model":"m","models":["a",1]})", false,
       "invalid args `models` for command `apply_tool_profile`: invalid type: integer `1`, "
       "expected a string"},
      {"run_app_update", R"({"version":"1","url":"u","size":12.5})", false,
       "invalid args `size` for command `run_app_update`: invalid type: floating point `12.5`, "
       "expected u64"},
      {"run_app_update", R"({"version":"1","url":"u","size":-1})", false,
       "invalid args `size` for command `run_app_update`: invalid value: integer `-1`, "
       "expected u64"},
      {"run_app_update", R"({"version":"1","url":"u","size":-0})", false,
       "invalid args `size` for command `run_app_update`: invalid value: integer `-0`, "
       "expected u64"},
      {"run_app_update", R"({"version":"1","url":"u","size":1e3})", false,
       "invalid args `size` for command `run_app_update`: invalid type: floating point "
       "`1000.0`, expected u64"},
      {"run_app_update", R"({"url":"u","size":1})", false, missing("version", "run_app_update")},
      {"Repair", "{}", false, "Command Repair not found"},
      {"repair ", "{}", false, "Command repair  not found"},
      {"apply_claude_profile", R"({"key":"k","roles":[{"role":"opus","displayName":"Opus"}]})",
       false, "invalid args `roles` for command `apply_claude_profile`: missing field `model`"},
      {"apply_claude_profile",
       R"({"key":"k","roles":[{"role":"opus","displayName":"","model":"m","use1mContext":null}]})",
       false,
       "invalid args `roles` for command `apply_claude_profile`: invalid type: null, expected a "
       "boolean"},
      {"apply_claude_profile", R"({"key":"k","roles":[["opus","Opus","m",true,1]]})", false,
       "invalid args `roles` for command `apply_claude_profile`: invalid length 5, expected "
       "struct ClaudeRoleMappingInput"},
      {"apply_claude_profile", R"({"key":"k","roles":[],"extras":{"toolSearch":1}})", false,
       "invalid args `extras` for command `apply_claude_profile`: invalid type: integer `1`, "
       "expected a boolean"},
  };
  // One EXPECT serves every row, so the trace labels a failure with its command and payload.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.payload);
    EXPECT_EQ(call_command(c.name, c.payload), (Answer{c.ok, c.text}));
  }
}

// Arguments that read correctly reach the body: the answer is whatever the
// body gives, the same as for the equivalent payload.
TEST(CommandTable, EquivalentPayloadsReachTheBodyAlike) {
  testing::TestEnv env;
  // Each row pairs a payload with one that should read the same. A null optional key equals an
  // absent one. Unknown or wrongly typed keys are ignored where the command reads none, and a
  // positional role array equals the object form.
  const std::pair<const char*, const char*> same[][2] = {
      {{"apply_tool_profile", R"({"toolId":"nope","key":"k","model":"m","route":null})"},
       {"apply_tool_profile", R"({"toolId":"nope","key":"k","model":"m"})"}},
      {{"diagnose", R"({"toolId":null})"}, {"diagnose", "{}"}},
      {{"get_tool_runtime_state", R"({"extra":1,"toolId":5})"}, {"get_tool_runtime_state", "{}"}},
      {{"apply_claude_profile", R"({"key":"","roles":[["opus","Opus","m"]],"extras":null})"},
       {"apply_claude_profile",
        R"({"key":"","roles":[{"role":"opus","displayName":"Opus","model":"m"}]})"}},
  };
  for (const auto& pair : same) {
    SCOPED_TRACE(pair[0].second);
    Answer a = call_command(pair[0].first, pair[0].second);
    EXPECT_EQ(a, call_command(pair[1].first, pair[1].second));
    // Equal answers could also come from two identical reading failures, so this check proves the
    // body was actually reached.
    EXPECT_FALSE(a.text.starts_with("invalid args")) << a.text;
  }
  // The two ends of the u64 range, 0 and 18446744073709551615, must both read.
  for (const char* reaches : {R"({"version":"1","url":"u","size":0})",
                              R"({"version":"1","url":"u","size":18446744073709551615})"}) {
    EXPECT_FALSE(call_command("run_app_update", reaches).text.starts_with("invalid args"));
  }
  // An explicit false counts as present, unlike the absent key that fails in the table above.
  EXPECT_FALSE(call_command("close_deepseek_harness_web", R"({"closeExternal":false})")
                   .text.starts_with("invalid args"));
}

// A bytes payload fails in the reader at the first key a command needs, and the text says so.
TEST(CommandTable, BytesPayload) {
  testing::TestEnv env;
  EXPECT_EQ(call_command_bytes("launch_tool"),
            (Answer{false,
                    "invalid args `toolId` for command `launch_tool`: command launch_tool expected "
                    "a value for key toolId but the IPC call used a bytes payload"}));
  // A command without arguments accepts any payload.
  EXPECT_EQ(call_command_bytes("get_claude_roles"), call_command("get_claude_roles"));
}

TEST(CommandTable, EveryNameIsHandled) {
  testing::TestEnv env;
  // Each name must be dispatched and answered; the size check keeps the list at its expected 25
  // entries.
  const char* names[] = {"repair",
                         "open_url",
                         "diagnose",
                         "launch_tool",
                         "uninstall_tool",
                         "run_app_update",
                         "is_tool_healthy",
                         "get_claude_roles",
                         "check_app_update",
                         "get_tool_versions",
                         "is_tool_installed",
                         "apply_tool_profile",
                         "check_environments",
                         "tool_env_conflicts",
                         "install_environment",
                         "apply_claude_profile",
                         "get_tool_runtime_state",
                         "run_tool_repair_action",
                         "get_harness_web_status",
                         "run_tool_install_action",
                         "open_tool_config_folder",
                         "stop_deepseek_harness_web",
                         "start_deepseek_harness_web",
                         "close_deepseek_harness_web",
                         "restart_deepseek_harness_web"};
  EXPECT_EQ(std::size(names), 25u);
  for (const char* n : names) {
    Request r;
    r.name = n;
    r.payload.raw_bytes = true;  // fails fast in the argument reader where there are arguments
    // The promise is shared because the reply closure is copied into the dispatcher and may run on
    // another thread after this iteration's locals would be gone.
    auto answered = std::make_shared<std::promise<void>>();
    r.reply = [answered](bool, std::string) { answered->set_value(); };
    auto done = answered->get_future();
    // dispatch_command returns true for a known name. The future then proves a reply arrived
    // within 60 seconds, whatever thread sent it.
    EXPECT_TRUE(dispatch_command(r)) << n;
    EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << n;
  }
}

// Collects one answer from the task family.
struct Waiter {
  // set_value may run only once, so each Waiter collects exactly one reply.
  std::promise<std::pair<bool, std::string>> promise;
  Request request() {
    Request r;
    // The closure captures this, so a Waiter must stay at one address until answered; the
    // concurrency test keeps them behind unique_ptr for that reason.
    r.reply = [this](bool ok, std::string text) { promise.set_value({ok, text}); };
    return r;
  }
  // get_future can be taken only once, so get may be called once per Waiter.
  std::pair<bool, std::string> get() { return promise.get_future().get(); }
};

// With a template, a thrown exception becomes the template with its {} replaced by the panic text,
// and the quote in the message is escaped. The reply is a JSON string, hence the parse. With a
// null template the job answers success with an empty list. A body's own fail() is sent as is.
TEST(TaskFamily, FailedJobsAnswerTheirTemplateOrAnEmptyList) {
  Waiter panicked;
  run_job<std::vector<ToolVersion>>(
      panicked.request(),
      []() -> Result<std::vector<ToolVersion>> { throw std::runtime_error("bo\"om"); },
      "版本探测失败: {}");
  auto [ok, text] = panicked.get();
  EXPECT_FALSE(ok);
  const std::string answer = Json::parse(text).get<std::string>();
  // The task id depends on what ran before, so only the prefix and the suffix are checked.
  EXPECT_TRUE(answer.starts_with("版本探测失败: task ")) << answer;
  EXPECT_TRUE(answer.ends_with(R"( panicked with message "bo\"om")")) << answer;

  Waiter silent;
  run_job<std::vector<EnvironmentStatus>>(
      silent.request(), []() -> Result<std::vector<EnvironmentStatus>> { throw 42; }, nullptr);
  EXPECT_EQ(silent.get(), (std::pair<bool, std::string>{true, "[]"}));

  // A body's own failure passes through unchanged, not through the template.
  Waiter own;
  run_job<bool>(
      own.request(), []() -> Result<bool> { return fail("不支持的工具"); }, "检测失败: {}");
  EXPECT_EQ(own.get(), (std::pair<bool, std::string>{false, "\"不支持的工具\""}));
}

// A starter that starts threads until it is told to refuse, as a system out
// of threads would.
struct RefusingStarter {
  // The flag is shared so the starter copies held by a Runtime see the test change it later.
  std::shared_ptr<std::atomic<bool>> refuse = std::make_shared<std::atomic<bool>>(false);
  ThreadStarter starter() const {
    return [refuse = refuse](std::function<void()> body) {
      if (*refuse)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      start_detached_thread(std::move(body));
    };
  }
};

// Refusal is switched on only after the Runtime is built. A job whose thread cannot start answers
// as cancelled: "task 1 was cancelled" through the template, or "[]" without one. Its body never
// runs.
TEST(TaskFamily, AJobNoThreadCanBeStartedForAnswersItsFailure) {
  RefusingStarter threads;
  Runtime runtime(threads.starter());
  *threads.refuse = true;
  std::atomic<bool> ran{false};
  Waiter scan;
  run_job<RuntimeState>(
      scan.request(),
      [&ran]() -> Result<RuntimeState> {
        ran = true;
        return RuntimeState{};
      },
      "扫描失败: {}", runtime);
  EXPECT_EQ(scan.get(),
            (std::pair<bool, std::string>{false, "\"扫描失败: task 1 was cancelled\""}));

  Waiter listing;
  run_job<std::vector<DiagnosticIssue>>(
      listing.request(),
      [&ran]() -> Result<std::vector<DiagnosticIssue>> {
        ran = true;
        return std::vector<DiagnosticIssue>{};
      },
      nullptr, runtime);
  EXPECT_EQ(listing.get(), (std::pair<bool, std::string>{true, "[]"}));
  EXPECT_FALSE(ran);

  // Once threads can be started again, jobs run as before.
  *threads.refuse = false;
  Waiter later;
  run_job<std::string>(
      later.request(), []() -> Result<std::string> { return std::string("ok"); }, "x: {}", runtime);
  EXPECT_EQ(later.get(), (std::pair<bool, std::string>{true, "\"ok\""}));
}

// Unlike run_job, spawn falls back to running the task on the calling thread, so ran is already
// true when spawn returns even though every start is refused.
TEST(TaskFamily, TasksRunOnTheCallerWhenNoWorkerCanStart) {
  RefusingStarter threads;
  *threads.refuse = true;
  Runtime runtime(threads.starter());
  std::atomic<bool> ran{false};
  runtime.spawn([&ran] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(TaskFamily, PanicDescriptions) {
  // With no message the "with message" part is dropped, and a newline in the message is escaped as
  // \n inside quotes.
  EXPECT_EQ(Runtime::panic_text(7, nullptr), "task 7 panicked");
  EXPECT_EQ(Runtime::panic_text(7, "line\nbreak"), "task 7 panicked with message \"line\\nbreak\"");
  EXPECT_EQ(Runtime::cancelled_text(3), "task 3 was cancelled");
}

// Sixteen jobs each block on one shared gate, so the peak count of jobs running at once shows
// whether they all started without waiting for one another.
TEST(TaskFamily, ManyJobsAtOnceEachAnswerTheirOwnCall) {
  Runtime runtime;
  constexpr int kJobs = 16;
  std::atomic<int> running{0}, peak{0};
  std::vector<std::unique_ptr<Waiter>> waiters;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  for (int i = 0; i < kJobs; ++i) {
    waiters.push_back(std::make_unique<Waiter>());
    run_job<std::string>(
        waiters.back()->request(),
        [i, gate, &running, &peak]() -> Result<std::string> {
          int now = ++running;
          // Raises peak to now only if now is larger. A failed compare_exchange_weak reloads p,
          // and the loop ends once peak is at least now.
          for (int p = peak; p < now && !peak.compare_exchange_weak(p, now);) {
          }
          // The wait is bounded at 5 seconds so the jobs still finish if the gate is never opened.
          gate.wait_for(std::chrono::seconds(5));
          --running;
          return std::to_string(i);
        },
        "x: {}", runtime);
  }
  // Blocking threads start on demand, so all jobs are in flight together.
  for (int spin = 0; spin < 500 && peak < kJobs; ++spin) {
    // Polls up to 500 times 10 ms, about 5 seconds, for all 16 to be in flight before the gate
    // opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  release.set_value();
  EXPECT_EQ(peak.load(), kJobs);
  // Each Waiter must get its own index back, so replies are never crossed between concurrent
  // calls.
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(waiters[i]->get(),
              (std::pair<bool, std::string>{true, "\"" + std::to_string(i) + "\""}));
  }
}

}  // namespace
}  // namespace parvo

namespace parvo {
namespace {

// The test driver prints exactly what the page receives, with exit status 0
// for an answer and 1 for a failure.
TEST(InvokeDriver, PrintsTheAnswerAsThePageReceivesIt) {
  testing::TestEnv env;
  // args is the driver's command line: a command name, an optional JSON payload, or --bytes with
  // data. out is its standard output.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"launch_tool", "{}"}, 1, missing("toolId", "launch_tool")},
      {{"launch_tool"}, 1, missing("toolId", "launch_tool")},
      {{"Repair"}, 1, "Command Repair not found"},
      {{"is_tool_installed", R"({"toolId":"nope"})"}, 1, "不支持的工具"},
      {{"launch_tool", "--bytes", "abc"},
       1,
       "invalid args `toolId` for command `launch_tool`: command launch_tool expected a value for "
       "key toolId but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    os::ChildSpec spec;
    spec.program = PARVO_INVOKE_PROGRAM;
    spec.args = c.args;
    // The child is limited to 60 seconds; with no result there is nothing to compare, so the
    // ASSERT stops the test.
    auto run = run_with_timeout(spec, 60);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit_code, c.status);
    EXPECT_EQ(run->out, c.out);
  }
  os::ChildSpec list_spec;
  list_spec.program = PARVO_INVOKE_PROGRAM;
  list_spec.args = {"check_environments"};
  auto listed = run_with_timeout(list_spec, 60);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->exit_code, 0);
  // A successful answer prints exactly the text the in-process call returns, with status 0.
  EXPECT_EQ(listed->out, call_command("check_environments").text);
}

}  // namespace
}  // namespace parvo
