// One call from the page: the command name, its payload, the reply channel
// and the application handle.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/app_handle.hpp"
#include "core/json.hpp"

namespace parvo {

struct Payload {
  bool raw_bytes = false;  // the call carried bytes, not JSON
  Json json = Json::object();
};

// Answers a call once: `ok` with the compact JSON of the value, or not ok with
// the failure text written as a JSON string.
using ReplyFn = std::function<void(bool ok, std::string json_text)>;

struct Request {
  std::string name;
  Payload payload;
  ReplyFn reply;
  AppHandle app;
};

}  // namespace parvo
