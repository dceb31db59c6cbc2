/*
 * Runs one command through invoke_command and blocks until its reply arrives, turning that reply
 * into an Answer. Both public calls build a Request and hand it to run, which fills in a version
 * and a do-nothing opener, then waits on a slot it shares with the reply callback.
 */
#include "support/call_command.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/dispatch_command.hpp"

namespace parvo::testing {
namespace {

Answer run(Request request) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable cv;
    int answers = 0;
    Answer answer;
  };
  // The slot is shared with the callback, so it stays alive even when the reply comes after the
  // wait has given up.
  auto slot = std::make_shared<Slot>();
  request.app.version = "0.1.70";
  if (!request.app.open) request.app.open = [](std::string_view) -> Result<void> { return {}; };
  request.reply = [slot](bool ok, std::string json_text) {
    std::lock_guard lock(slot->mutex);
    ++slot->answers;
    slot->answer.ok = ok;
    slot->answer.text = ok ? json_text : Json::parse(json_text).get<std::string>();
    slot->cv.notify_all();
  };
  invoke_command(std::move(request));
  std::unique_lock lock(slot->mutex);
  // Waits up to 120 seconds for the first reply; with none, it throws so that the test fails
  // instead of hanging.
  if (!slot->cv.wait_for(lock, std::chrono::seconds(120), [&] { return slot->answers > 0; })) {
    throw std::runtime_error("no answer");
  }
  return slot->answer;
}

}  // namespace

Answer call_command(const std::string& name, const std::string& payload_json) {
  Request r;
  r.name = name;
  r.payload.json = Json::parse(payload_json);
  return run(std::move(r));
}

Answer call_command_bytes(const std::string& name) {
  Request r;
  r.name = name;
  r.payload.raw_bytes = true;
  return run(std::move(r));
}

}  // namespace parvo::testing
