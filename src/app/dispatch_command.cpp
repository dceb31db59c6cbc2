/*
 * Maps each command name from the page to a handler and runs it in one of three ways. A plain
 * handler runs on the dispatching thread. A task is spawned on the shared runtime, reads its
 * arguments there and hands its work to run_job. An off_window handler runs whole as one blocking
 * job, after taking the file lock that its key function names. The table is built once, and every
 * handler answers through the request's own reply. dispatch_command only reports whether the name
 * was known, and turns a synchronous throw into a failure reply.
 */
#include "app/dispatch_command.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/file_writes.hpp"
#include "config/config_commands.hpp"
#include "core/arguments.hpp"
#include "core/blocking_pool.hpp"
#include "core/detection_commands.hpp"
#include "core/task_family.hpp"
#include "lifecycle/lifecycle_commands.hpp"

namespace parvo {
namespace {

// Reads each argument in order; the first failure answers the call.
#define ARG(var, expr)                          \
  auto var = (expr);                            \
  if (!var) {                                   \
    r.reply(false, compact(Json(var.error()))); \
    return;                                     \
  }

using Handler = std::function<void(Request&)>;

// Main-thread commands run inside dispatch; tasks read their arguments on a
// worker and run their body as one blocking job.
Handler task(std::function<void(Request)> body) {
  // The request is moved into the spawned closure, so the worker's body owns it and answers it.
  // The caller's Request is left moved-from.
  return [body = std::move(body)](Request& r) {
    Runtime::shared().spawn([body, r = std::move(r)]() mutable { body(std::move(r)); });
  };
}

// Commands that wait on a child process, a pause, a connection or a script's
// start: the whole handler runs as one blocking job, so the window's thread
// (which paints and takes the page's other calls) never waits for it. Only
// commands that share something wait for each other: the files that
// `files_of` names for the request (app/file_writes), the harness record's
// own lock, a script's own file (batch_script).
Handler off_window(Handler run, std::function<std::string(Request&)> files_of = nullptr) {
  return [run = std::move(run), files_of = std::move(files_of)](Request& r) {
    // The job and its completion both need the one Request. A shared pointer lets both copyable
    // closures reach it without copying the reply.
    auto shared = std::make_shared<Request>(std::move(r));
    Runtime::shared().spawn_blocking<bool>(
        [run, shared, files_of] {
          // A default unique_lock owns no mutex. With no key function, or an empty key, nothing is
          // locked. Otherwise the file's lock is kept until run returns.
          std::unique_lock<std::mutex> hold;
          // The key is read on the blocking worker from the same arguments the body reads. A
          // missing argument gives the empty key, and the body's ARG then refuses the call.
          if (files_of) hold = hold_files(files_of(*shared));
          run(*shared);
          // The value carries nothing. The completion looks only at whether outcome holds an
          // error.
          return true;
        },
        [shared](std::expected<bool, std::string> outcome) {
          // After a normal run the body has already replied, so only a failed job is answered
          // here.
          if (!outcome) shared->reply(false, compact(Json("命令失败: " + outcome.error())));
        });
  };
}

// The files of the tool that the request's `toolId` names; a missing id
// holds nothing (its body refuses it).
std::string files_of_tool(Request& r) {
  auto tool = args::text(r, "toolId");
  return tool ? tool_files_key(*tool) : std::string();
}

const std::unordered_map<std::string, Handler>& table() {
  // A function-local static is initialised once, even when first calls race, so every dispatch
  // shares the same closures.
  static const std::unordered_map<std::string, Handler> rows = {
      {"repair", off_window(
                     [](Request& r) {
                       ARG(id, args::text(r, "issueId"));
                       answer(r, repair(*id));
                     },
                     [](Request& r) {
                       // This key is computed before the body runs. A "config:" issue locks its
                       // tool's file, an "env:" issue the shared user-environment key, and any
                       // other id nothing.
                       auto id = args::text(r, "issueId");
                       return id ? repair_files_key(*id) : std::string();
                     })},
      {"open_url",
       [](Request& r) {
         ARG(url, args::text(r, "url"));
         answer(r, open_url(r.app, *url));
       }},
      {"diagnose", task([](Request r) {
         // ARG checks only the outer result; the optional it yields may be empty, and is passed to
         // diagnose as is.
         ARG(tool, args::optional_text(r, "toolId"));
         run_job<std::vector<DiagnosticIssue>>(
             std::move(r), [t = *tool] { return diagnose(t); }, nullptr);
       })},
      {"launch_tool", off_window([](Request& r) {
         ARG(tool, args::text(r, "toolId"));
         answer(r, launch_tool(r.app, *tool));
       })},
      {"uninstall_tool", off_window([](Request& r) {
         ARG(tool, args::text(r, "toolId"));
         answer(r, uninstall_tool(*tool));
       })},
      {"run_app_update", off_window([](Request& r) {
         // Arguments are read in order, so the first of version, url or size that fails is the one
         // reported.
         ARG(version, args::text(r, "version"));
         ARG(url, args::text(r, "url"));
         ARG(size, args::unsigned64(r, "size"));
         answer(r, run_app_update(r.app.version, *version, *url, *size));
       })},
      {"is_tool_healthy", task([](Request r) {
         ARG(tool, args::text(r, "toolId"));
         run_job<bool>(
             std::move(r), [t = *tool] { return is_tool_healthy(t); }, "检测失败: {}");
       })},
      {"get_claude_roles", [](Request& r) { answer(r, get_claude_roles()); }},
      {"check_app_update", task([](Request r) {
         // The version is copied out before r is moved into run_job, since the job lambda can no
         // longer read r.
         std::string version = r.app.version;
         run_job<UpdateInfo>(
             std::move(r), [version] { return check_app_update(version); }, "检查更新失败: {}");
       })},
      {"get_tool_versions", task([](Request r) {
         run_job<std::vector<ToolVersion>>(
             std::move(r), [] { return scan_tool_versions(); }, "版本探测失败: {}");
       })},
      {"is_tool_installed", task([](Request r) {
         ARG(tool, args::text(r, "toolId"));
         run_job<bool>(
             std::move(r), [t = *tool] { return is_tool_installed(t); }, "检测失败: {}");
       })},
      {"apply_tool_profile", off_window(
                                 [](Request& r) {
                                   ARG(tool, args::text(r, "toolId"));
                                   ARG(key, args::text(r, "key"));
                                   ARG(model, args::text(r, "model"));
                                   ARG(route, args::optional_text(r, "route"));
                                   ARG(base, args::optional_text(r, "relayBase"));
                                   ARG(models, args::optional_texts(r, "models"));
                                   answer(r, apply_tool_profile(*tool, *key, *model, *route, *base,
                                                                *models));
                                 },
                                 files_of_tool)},
      {"check_environments", task([](Request r) {
         run_job<std::vector<EnvironmentStatus>>(
             std::move(r), [] { return scan_environments(); }, nullptr);
       })},
      {"tool_env_conflicts", off_window([](Request& r) {
         ARG(tool, args::text(r, "toolId"));
         answer(r, tool_env_conflicts(*tool));
       })},
      {"install_environment", off_window([](Request& r) {
         ARG(id, args::text(r, "id"));
         answer(r, install_environment(*id));
       })},
      {"apply_claude_profile", off_window(
                                   [](Request& r) {
                                     ARG(key, args::text(r, "key"));
                                     ARG(roles, args::role_rows(r, "roles"));
                                     ARG(route, args::optional_text(r, "route"));
                                     ARG(base, args::optional_text(r, "relayBase"));
                                     ARG(extras, args::extras(r, "extras"));
                                     answer(r, apply_claude_profile(*key, *roles, *route, *base,
                                                                    *extras));
                                   },
                                   [](Request&) { return tool_files_key("claude"); })},
      {"get_tool_runtime_state", task([](Request r) {
         run_job<RuntimeState>(
             std::move(r), [] { return get_tool_runtime_state(); }, "扫描失败: {}");
       })},
      {"run_tool_repair_action", off_window([](Request& r) {
         ARG(tool, args::text(r, "toolId"));
         answer(r, run_tool_repair_action(*tool));
       })},
      {"get_harness_web_status",
       off_window([](Request& r) { answer(r, get_harness_web_status()); })},
      {"run_tool_install_action", off_window([](Request& r) {
         ARG(tool, args::text(r, "toolId"));
         answer(r, run_tool_install_action(*tool));
       })},
      {"open_tool_config_folder",
       [](Request& r) {
         ARG(tool, args::text(r, "toolId"));
         answer(r, open_tool_config_folder(r.app, *tool));
       }},
      {"stop_deepseek_harness_web",
       off_window([](Request& r) { answer(r, stop_deepseek_harness_web()); })},
      {"start_deepseek_harness_web", off_window([](Request& r) {
         ARG(key, args::text(r, "key"));
         answer(r, start_deepseek_harness_web(*key));
       })},
      {"close_deepseek_harness_web", off_window([](Request& r) {
         ARG(close, args::boolean(r, "closeExternal"));
         answer(r, close_deepseek_harness_web(*close));
       })},
      {"restart_deepseek_harness_web", off_window([](Request& r) {
         ARG(key, args::text(r, "key"));
         answer(r, restart_deepseek_harness_web(*key));
       })},
  };
  return rows;
}

#undef ARG

}  // namespace

bool dispatch_command(Request& request) {
  // An unknown name returns false without touching the request, leaving the answer to the caller.
  auto it = table().find(request.name);
  if (it == table().end()) return false;
  try {
    // Only throws during the handler's own call reach this catch. For a task or off_window
    // handler, that call only schedules the work.
    it->second(request);
  } catch (const std::exception& e) {
    // A body that throws answers like a failed job instead of ending the window.
    if (request.reply) request.reply(false, compact(Json(std::string("命令失败: ") + e.what())));
  }
  return true;
}

void invoke_command(Request request) {
  // invoke_command owns its Request by value, so the handlers may move out of this copy.
  if (!dispatch_command(request)) {
    request.reply(false, compact(Json("Command " + request.name + " not found")));
  }
}

}  // namespace parvo
