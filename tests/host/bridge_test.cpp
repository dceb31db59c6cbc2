/*
 * Drives Bridge::on_message with call texts shaped as the page sends them and reads back the reply
 * scripts it posts. The tests check permission checks, command lookup, argument validation, id
 * handling and the fallback reply used when an answer cannot be delivered. The fixture wires the
 * bridge to a FakeWindow, a recording link opener and a poster that stores each reply with its
 * fallback under a mutex and signals a condition variable, because tasks answer from a worker
 * thread. The reply_script and emit_script builders are also checked directly.
 */
#include "host/bridge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/fake_window.hpp"

namespace parvo::host {
namespace {

struct Reply {
  Json id;
  bool ok = false;
  Json value;  // the page's JSON.parse of the answer text
};

// Reads back a reply script the way the page's __reply would see it.
Reply parse_reply(const std::string& script) {
  // A reply has the form window.__PARVO__.__reply(id,ok,"text"), where text is itself JSON, so the
  // value is decoded twice: once out of the string literal and once from the text inside it.
  const std::string head = "window.__PARVO__.__reply(";
  EXPECT_TRUE(script.starts_with(head)) << script;
  EXPECT_TRUE(script.ends_with(")")) << script;
  const std::string inner = script.substr(head.size(), script.size() - head.size() - 1);
  // id and ok hold no comma; the rest is one JSON string literal.
  const auto c1 = inner.find(',');
  const auto c2 = inner.find(',', c1 + 1);
  Reply r;
  r.id = Json::parse(inner.substr(0, c1));
  r.ok = inner.substr(c1 + 1, c2 - c1 - 1) == "true";
  const auto text = Json::parse(inner.substr(c2 + 1)).get<std::string>();
  r.value = Json::parse(text);
  return r;
}

class BridgeTest : public ::testing::Test {
 protected:
  // Grants only five operations and the four URL scopes, so tests can see both allowed and refused
  // calls; the poster takes mutex_ because a task may post from another thread.
  BridgeTest()
      : bridge_(
            "0.1.70",
            Permissions({"window.is_maximized", "window.set_size", "window.start_dragging",
                         "window.destroy", "opener.open_url"}),
            {"mailto:*", "tel:*", "http://*", "https://*"}, window_,
            [this](std::string_view url) -> Result<void> {
              opened_.emplace_back(url);
              return {};
            },
            [this](std::string script, std::string if_undelivered) {
              std::lock_guard lock(mutex_);
              posted_.push_back(std::move(script));
              undelivered_.push_back(std::move(if_undelivered));
              changed_.notify_all();
            }) {}

  // Sends one call and waits (bounded) for its one answer.
  Reply call(const Json& message) { return call_text(message.dump()); }
  // Takes the count before sending, so a reply posted synchronously inside on_message is still
  // seen. It waits up to 30 seconds for a new reply and then expects exactly one.
  Reply call_text(const std::string& text) {
    std::size_t before;
    {
      std::lock_guard lock(mutex_);
      before = posted_.size();
    }
    bridge_.on_message(text);
    std::unique_lock lock(mutex_);
    const bool answered =
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return posted_.size() > before; });
    EXPECT_TRUE(answered) << text;
    if (!answered) return {};
    EXPECT_EQ(posted_.size(), before + 1) << text;
    return parse_reply(posted_[before]);
  }

  std::size_t posted_count() {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }

  testing::FakeWindow window_;
  std::vector<std::string> opened_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> posted_;
  std::vector<std::string> undelivered_;  // beside each posted answer
  // Declared last, so it is constructed after, and destroyed before, the window, vectors, mutex
  // and condition variable its callbacks use.
  Bridge bridge_;
};

// Granted operations run: is_maximized answers false from the fake and set_size answers null.
// Other operations are refused by name, and a plugin command with no operation after the bar is
// not found. Only set_size reaches the window.
TEST_F(BridgeTest, WindowOperationsAreCheckedAgainstTheGrants) {
  struct Case {
    const char* cmd;
    Json args;
    bool ok;
    Json answer;
  };
  const Case cases[] = {
      {"plugin:window|is_maximized", {}, true, false},
      {"plugin:window|set_size", {{"width", 1160}, {"height", 680}}, true, nullptr},
      {"plugin:window|set_decorations",
       {{"value", true}},
       false,
       "window.set_decorations not allowed"},
      {"plugin:window|set_always_on_top",
       {{"value", true}},
       false,
       "window.set_always_on_top not allowed"},
      {"plugin:window|minimize", {}, false, "window.minimize not allowed"},
      {"plugin:tray|new", {}, false, "tray.new not allowed"},
      {"plugin:window", {}, false, "Command plugin:window not found"},
  };
  for (const auto& c : cases) {
    auto r = call({{"id", 7}, {"cmd", c.cmd}, {"args", c.args}});
    EXPECT_EQ(r.id, 7) << c.cmd;
    EXPECT_EQ(r.ok, c.ok) << c.cmd;
    EXPECT_EQ(r.value, c.answer) << c.cmd;
  }
  EXPECT_EQ(window_.calls, std::vector<std::string>{"set_size 1160x680"});
}

TEST_F(BridgeTest, LinkOpenerOpensOnlyItsSchemes) {
  auto ok =
      call({{"id", 1}, {"cmd", "plugin:opener|open_url"}, {"args", {{"url", "mailto:a@b.c"}}}});
  EXPECT_TRUE(ok.ok);
  auto refused = call(
      {{"id", 2}, {"cmd", "plugin:opener|open_url"}, {"args", {{"url", "file:///etc/hosts"}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(opened_, std::vector<std::string>{"mailto:a@b.c"});
}

// Unknown application commands are not found. Known ones check their arguments before running, so
// a missing toolId is reported with the argument and command names, for the task too.
TEST_F(BridgeTest, ApplicationCommandsGoToTheCommandTable) {
  auto unknown = call({{"id", 3}, {"cmd", "Repair"}, {"args", Json::object()}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "Command Repair not found");

  auto missing = call({{"id", 4}, {"cmd", "launch_tool"}, {"args", Json::object()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "invalid args `toolId` for command `launch_tool`: command launch_tool missing required "
            "key toolId");

  // A task: answered later, from a worker thread.
  auto task = call({{"id", 5}, {"cmd", "is_tool_installed"}});
  EXPECT_EQ(task.id, 5);
  EXPECT_FALSE(task.ok);
  EXPECT_EQ(task.value,
            "invalid args `toolId` for command `is_tool_installed`: command is_tool_installed "
            "missing required key toolId");
}

TEST_F(BridgeTest, IdsAreAnsweredExactlyUpToThePagesLargest) {
  // The page numbers each load's calls after a prefix of its own: ids reach
  // 2^52, and the answer must name the same call.
  for (const std::int64_t id :
       {INT64_C(1), INT64_C(2097153), INT64_C(4503599627370495), INT64_C(4503599627370496)}) {
    auto r = call({{"id", id}, {"cmd", "plugin:window|is_maximized"}});
    EXPECT_EQ(r.id, id);
    EXPECT_TRUE(r.ok) << id;
    // The refused message's id is read too.
    auto refused =
        call_text(R"({"id":)" + std::to_string(id) + R"(,"cmd":"x","args":{"a":"\udc00"}})");
    EXPECT_EQ(refused.id, id);
    EXPECT_FALSE(refused.ok);
  }
}

TEST_F(BridgeTest, EveryAnswerCarriesTheFailureThatEndsItsCallWhenUndelivered) {
  // The engine may refuse an answer: the page's call must end all the same,
  // as a failure of that call and no other.
  const std::string texts[] = {
      R"({"id":41,"cmd":"plugin:window|is_maximized","args":{}})",
      R"({"id":42,"cmd":"plugin:window|minimize","args":{}})",  // not granted
      R"({"id":43,"cmd":"is_tool_installed"})",                 // from a worker thread
      R"({"id":44,"cmd":12})",
      R"({"id":45,"cmd":"x","args":{"a":"\udc00"}})",
      R"({"id":46,"cmd":"is_tool_installed","args":{"toolId":"a","toolId":"b"}})",
  };
  // Ids run from 41 in the same order as texts, so each fallback must name its own call.
  int id = 41;
  for (const auto& text : texts) {
    call_text(text);
    std::string fallback;
    {
      std::lock_guard lock(mutex_);
      // The last fallback belongs to the call just answered, because call_text waited for exactly
      // one new reply.
      fallback = undelivered_.back();
    }
    ASSERT_FALSE(fallback.empty()) << text;
    auto r = parse_reply(fallback);
    EXPECT_EQ(r.id, id++) << text;
    EXPECT_FALSE(r.ok) << text;
    EXPECT_EQ(r.value, "结果未能送回页面") << text;
  }
}

// Texts with no usable integer id (not JSON, not an object, no id, a string id or a fractional id)
// get no reply at all. An integer id with a non-string cmd is answered with an error.
TEST_F(BridgeTest, MessagesThatCannotBeAnsweredAreDropped) {
  for (const char* text : {"not json", "[1,2]", R"({"cmd":"repair"})", R"({"id":"7","cmd":"x"})",
                           R"({"id":1.5,"cmd":"x"})"}) {
    bridge_.on_message(text);
  }
  EXPECT_EQ(posted_count(), 0u);
  auto r = call({{"id", 9}, {"cmd", 12}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "invalid call: no command name");
}

TEST_F(BridgeTest, CallsTheJsonReaderRefusesAreStillAnswered) {
  // As the page's script writes them: id first. The command never runs.
  const std::string texts[] = {
      R"({"id":11,"cmd":"is_tool_installed","args":{"toolId":"\udc00"}})",  // JSON.stringify
      "{\"id\":12,\"cmd\":\"is_tool_installed\",\"args\":{\"toolId\":\"\xff\"}}",
      R"({"id":13,"cmd":"is_tool_installed","args":{"toolId":"claude"})",  // cut short
  };
  int id = 11;
  for (const auto& text : texts) {
    auto r = call_text(text);
    EXPECT_EQ(r.id, id++) << text;
    EXPECT_FALSE(r.ok) << text;
    ASSERT_TRUE(r.value.is_string()) << text;
    EXPECT_TRUE(r.value.get<std::string>().starts_with("invalid call: ")) << r.value;
  }
  // For the lone-surrogate text, the error names the surrogate.
  EXPECT_NE(call_text(texts[0]).value.get<std::string>().find("surrogate"), std::string::npos);
}

TEST_F(BridgeTest, ARecordWithAFieldGivenTwiceIsInvalid) {
  // The parsed value would keep the last: the command must not run with it.
  const struct {
    std::string text;
    const char* answer;
  } cases[] = {
      {R"({"id":21,"cmd":"apply_claude_profile","args":{"roles":[{"role":"default",)"
       R"("displayName":"D","model":"m-old","model":"m-new"}],"extras":null}})",
       "invalid args `roles` for command `apply_claude_profile`: duplicate field `model`"},
      {R"({"id":22,"cmd":"apply_claude_profile","args":{"roles":[],)"
       R"("extras":{"teammates":true,"teammates":false}}})",
       "invalid args `extras` for command `apply_claude_profile`: duplicate field `teammates`"},
      {R"({"id":23,"cmd":"is_tool_installed","args":{"toolId":"codex","toolId":"claude"}})",
       "invalid args `toolId` for command `is_tool_installed`: duplicate field `toolId`"},
  };
  for (const auto& c : cases) {
    auto r = call_text(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.value, c.answer) << c.text;
  }
  // The same key in two rows, or beside the call's own keys, is no repeat.
  auto two_rows = call_text(
      R"({"id":24,"cmd":"plugin:window|is_maximized","args":{"a":[{"model":1},{"model":2}]}})");
  EXPECT_TRUE(two_rows.ok);
}

// The answer holds a quote, a closing script tag, U+2028 and a backslash. Decoding the script must
// give back the same text, and the raw injected call text must not appear, so it stays inside the
// literal.
TEST(ReplyScript, AnswerTextCannotBreakOutOfItsStringLiteral) {
  const std::string hostile = "\"); alert(1); (\"</script>\u2028\\";
  const std::string script = reply_script(12, false, Json(hostile).dump());
  auto r = parse_reply(script);
  EXPECT_EQ(r.value, hostile);
  EXPECT_EQ(script.find("alert(1); (\""), std::string::npos);
}

// Bytes that are not valid UTF-8 in the answer must not make reply_script throw; the script still
// starts with its usual head.
TEST(ReplyScript, InvalidUtf8IsReplacedNotThrown) {
  const std::string script = reply_script(1, true, "\"\xff\"");
  EXPECT_TRUE(script.starts_with("window.__PARVO__.__reply(1,true,"));
}

// The call is guarded by window.__PARVO__, so it does nothing before the bridge object exists; the
// payload keys come out in the order shown, height before width.
TEST(EmitScript, CarriesEventNameAndPayload) {
  EXPECT_EQ(
      emit_script("window-resized", Json{{"width", 900}, {"height", 560}}),
      R"(window.__PARVO__&&window.__PARVO__.__emit("window-resized",{"height":560,"width":900}))");
}

}  // namespace
}  // namespace parvo::host
