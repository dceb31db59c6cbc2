/*
 * Runs run_window_op, which takes a window, an operation name and JSON args, and answers either a
 * JSON value or an error text. Each case builds a fresh FakeWindow that logs every request it
 * receives as a string in `calls`. That lets a test check both the answer and exactly which
 * requests reached the window. Operations that act on the window answer null, while getters answer
 * a value without logging anything. Bad arguments, a released mouse button and unknown names end
 * as errors.
 */
#include "host/window_ops.hpp"

#include <gtest/gtest.h>

#include "host/fake_window.hpp"

namespace parvo::host {
namespace {

using testing::FakeWindow;

TEST(WindowOps, EachOperationReachesTheWindowAndAnswersItsValue) {
  struct Case {
    const char* op;
    Json args;
    bool start_maximized;
    const char* call;  // what the window was asked, "" for a getter
    Json answer;
  };
  const Case cases[] = {
      {"is_maximized", {}, true, "", true},
      {"is_maximized", {}, false, "", false},
      {"minimize", {}, false, "minimize", nullptr},
      {"maximize", {}, false, "maximize", nullptr},
      {"unmaximize", {}, true, "unmaximize", nullptr},
      {"toggle_maximize", {}, false, "maximize", nullptr},
      {"toggle_maximize", {}, true, "unmaximize", nullptr},
      {"set_size", {{"width", 1160}, {"height", 680}}, false, "set_size 1160x680", nullptr},
      {"set_size", {{"width", 900.4}, {"height", 559.6}}, false, "set_size 900x560", nullptr},
      {"center", {}, false, "center", nullptr},
      {"hide", {}, false, "hide", nullptr},
      {"close", {}, false, "close", nullptr},
      {"destroy", {}, false, "destroy", nullptr},
      {"start_dragging", {}, false, "start_dragging", nullptr},
      {"inner_size", {}, false, "", {{"width", 1160}, {"height", 680}}},
      {"outer_size", {}, false, "", {{"width", 1176}, {"height", 719}}},
      {"inner_position", {}, false, "", {{"x", 380}, {"y", 200}}},
      {"outer_position", {}, false, "", {{"x", 372}, {"y", 169}}},
      {"title", {}, false, "", "Parvo"},
  };
  for (const auto& c : cases) {
    // A new window for each case keeps one case's logged calls and maximized state out of the next
    // case.
    FakeWindow w;
    w.maximized = c.start_maximized;
    auto answer = run_window_op(w, c.op, c.args);
    ASSERT_TRUE(answer) << c.op << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.op;
    // An empty `call` marks a getter, and a getter must leave the log empty.
    if (*c.call == '\0') {
      EXPECT_TRUE(w.calls.empty()) << c.op;
    } else {
      EXPECT_EQ(w.calls, std::vector<std::string>{c.call}) << c.op;
    }
  }
}

// Each of these args must be refused before anything reaches the window: no object, a missing
// field, a number given as text, zero, a negative value, null or an array.
TEST(WindowOps, SetSizeRefusesSizesThatAreNotPositiveNumbers) {
  const Json bad[] = {
      Json::object(),
      {{"width", 1160}},
      {{"width", "1160"}, {"height", 680}},
      {{"width", 0}, {"height", 680}},
      {{"width", -5}, {"height", 680}},
      {{"width", 1160}, {"height", nullptr}},
      Json::array(),
  };
  for (const auto& args : bad) {
    FakeWindow w;
    auto answer = run_window_op(w, "set_size", args);
    ASSERT_FALSE(answer) << args.dump();
    EXPECT_TRUE(answer.error().starts_with("invalid args `")) << answer.error();
    EXPECT_TRUE(w.calls.empty()) << args.dump();
  }
}

TEST(WindowOps, DragWithoutAPressedButtonFails) {
  FakeWindow w;
  // With no button held, start_dragging answers an error instead of a logged call.
  w.pressed = false;
  auto answer = run_window_op(w, "start_dragging", {});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "the mouse button is no longer down");
}

TEST(WindowOps, UnknownOperationIsNotSupported) {
  FakeWindow w;
  // The error repeats the requested name after "window.", so an operation outside the list is
  // reported rather than ignored.
  auto answer = run_window_op(w, "set_decorations", {{"decorations", true}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "window.set_decorations not supported");
}

}  // namespace
}  // namespace parvo::host
