// The commands that run as a task whose work is one job on the blocking pool.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/blocking_pool.hpp"
#include "core/json_as_written.hpp"
#include "core/records.hpp"
#include "core/request.hpp"
#include "core/result.hpp"

namespace parvo {

// Answers the call with a body's result: its value as compact JSON (numbers
// carried from a file as written there), or its failure text.
template <class T>
void answer(const Request& r, const Result<T>& result) {
  if (result) {
    r.reply(true, compact_as_written(to_json(*result)));
  } else {
    r.reply(false, compact(Json(result.error())));
  }
}

// Runs `job` once on the blocking pool and answers from its outcome. A failed
// job answers `failure_template` with "{}" replaced by the runtime's
// description, or, without a template, succeeds with an empty list.
template <class T>
void run_job(Request r, std::function<Result<T>()> job, const char* failure_template,
             Runtime& runtime = Runtime::shared()) {
  auto shared = std::make_shared<Request>(std::move(r));
  runtime.spawn_blocking<Result<T>>(
      std::move(job), [shared, failure_template](std::expected<Result<T>, std::string> outcome) {
        if (outcome) {
          answer(*shared, *outcome);
        } else if (failure_template == nullptr) {
          shared->reply(true, "[]");
        } else {
          std::string text = failure_template;
          text.replace(text.find("{}"), 2, outcome.error());
          shared->reply(false, compact(Json(text)));
        }
      });
}

}  // namespace parvo
