// The page's side of its contract with the command table, kept in
// ui/src/test/contract/ (scripts/record-page-contract.sh records it): each
// form of call the page's tests make is accepted by the table through the
// command driver, and every key and field it sends is read there; the page's
// stand-in answers what the driver answers for an empty profile.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/os/os.hpp"
#include "core/process.hpp"
#include "core/utf8_path.hpp"
#include "support/golden.hpp"
#include "support/test_env.hpp"

namespace parvo {
namespace {

namespace fs = std::filesystem;
using testing::TestEnv;

using testing::kWindows;
const fs::path kContract = fs::path(PARVO_SOURCE_DIR) / "ui" / "src" / "test" / "contract";

struct Driven {
  int status = -1;
  std::string out;
};

// One call through the driver, in a fresh empty profile whose PATH holds no
// program at all: a body that gets this far starts nothing.
Driven drive(const std::string& cmd, const Json& args) {
  TestEnv env;
  os::ChildSpec spec;
  spec.program = PARVO_INVOKE_PROGRAM;
  spec.args = {cmd, args.dump()};
  auto run = run_with_timeout(spec, 60);
  if (!run) return {-1, "the driver did not run"};
  return {run->exit_code, run->out};
}

bool refused(const Driven& d) {
  return d.status == 1 && (d.out.starts_with("invalid args `") ||
                           (d.out.starts_with("Command ") && d.out.ends_with(" not found")));
}

// Every value inside `v` that the page chose: keys, fields, elements.
void places(const Json& v, const Json::json_pointer& at, std::vector<Json::json_pointer>& out) {
  if (!at.empty()) out.push_back(at);
  if (v.is_object()) {
    for (const auto& [key, value] : v.items()) places(value, at / key, out);
  } else if (v.is_array()) {
    for (std::size_t i = 0; i < v.size(); ++i) places(v[i], at / i, out);
  }
}

// A value of a type no argument of that place takes.
Json poison(const Json& v) {
  return v.is_string() || v.is_null() ? Json(42) : Json("x");
}

std::string first_key(const Json::json_pointer& at) {
  const std::string text = at.to_string();
  return text.substr(1, text.find('/', 1) - 1);
}

TEST(PageContract, EveryCallThePageMakesIsAcceptedAndAllItSendsIsRead) {
  if (kWindows) GTEST_SKIP() << "the same table; the windows driver is compared with this one";
  const Json calls = Json::parse(testing::read_bytes(kContract / "pageCalls.json"), nullptr, false);
  ASSERT_TRUE(calls.is_array() && !calls.empty());
  for (const auto& call : calls) {
    const std::string cmd = call.at("cmd");
    const Json& args = call.at("args");
    SCOPED_TRACE(cmd + " " + args.dump());
    const Driven sent = drive(cmd, args);
    EXPECT_FALSE(refused(sent)) << sent.out;
    // A key the table does not read would be ignored: the call would go on.
    std::vector<Json::json_pointer> at;
    places(args, Json::json_pointer(), at);
    for (const auto& p : at) {
      Json changed = args;
      changed[p] = poison(args[p]);
      const Driven d = drive(cmd, changed);
      EXPECT_EQ(d.status, 1) << p.to_string();
      EXPECT_TRUE(
          d.out.starts_with("invalid args `" + first_key(p) + "` for command `" + cmd + "`"))
          << p.to_string() << " is not read: " << d.out;
    }
  }
}

TEST(PageContract, StandInAnswersAreTheBackendsForAnEmptyProfile) {
  if (kWindows) GTEST_SKIP() << "recorded from the native driver";
  const std::pair<const char*, Json> asked[] = {
      {"get_tool_runtime_state", Json::object()},
      {"get_tool_versions", Json::object()},
      {"get_claude_roles", Json::object()},
      {"tool_env_conflicts", {{"toolId", "claude"}}},
  };
  OrderedJson answers = OrderedJson::object();
  for (const auto& [cmd, args] : asked) {
    TestEnv env;
    os::ChildSpec spec;
    spec.program = PARVO_INVOKE_PROGRAM;
    spec.args = {cmd, args.dump()};
    auto run = run_with_timeout(spec, 60);
    ASSERT_TRUE(run && run->exit_code == 0) << cmd << ": " << (run ? run->out : "not run");
    // The profile folder is the test's own; the page sees a user's.
    std::string text = run->out;
    const std::string home = to_utf8(env.home());
    for (auto at = text.find(home); at != std::string::npos; at = text.find(home, at)) {
      text.replace(at, home.size(), "C:/Users/u");
    }
    answers[cmd] = OrderedJson::parse(text);
  }
  const fs::path file = kContract / "backendAnswers.json";
  const std::string want = answers.dump(2, ' ', false) + "\n";
  testing::rewrite_golden_if_asked(file, want);
  EXPECT_EQ(testing::read_bytes(file), want) << "run scripts/record-page-contract.sh";
}

}  // namespace
}  // namespace parvo
