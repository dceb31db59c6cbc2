#include "host/bridge.hpp"

#include <utility>

#include "core/dispatch_command.hpp"
#include "core/json_parse.hpp"
#include "host/window_ops.hpp"

namespace parvo::host {

std::string reply_script(const Json& id, bool ok, std::string_view json_text) {
  // The answer travels as a JS string literal, so nothing in it can run.
  return "window.__PARVO__.__reply(" + compact(id) + "," + (ok ? "true" : "false") + "," +
         compact(Json(std::string(json_text))) + ")";
}

std::string emit_script(std::string_view event, const Json& payload) {
  return "window.__PARVO__&&window.__PARVO__.__emit(" + compact(Json(std::string(event))) + "," +
         compact(payload) + ")";
}

Bridge::Bridge(std::string version, Permissions permissions,
               std::vector<std::string_view> url_scopes, WindowControl& window, OpenFn open,
               PostFn post)
    : version_(std::move(version)),
      permissions_(std::move(permissions)),
      url_scopes_(std::move(url_scopes)),
      window_(window),
      open_(std::move(open)),
      post_(std::move(post)) {}

void Bridge::on_message(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return;
  Json message = std::move(*parsed);
  auto found = message.find("id");
  if (found == message.end() || !found->is_number_integer()) return;
  const Json id = *found;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    post_(reply_script(id, false, compact(Json("invalid call: no command name"))));
    return;
  }
  const std::string name = cmd->get<std::string>();
  Json args = message.contains("args") ? message["args"] : Json::object();

  if (name.starts_with("plugin:")) {
    run_plugin(id, name, args);
    return;
  }
  Request request;
  request.name = name;
  request.payload.json = std::move(args);
  request.app.version = version_;
  request.app.open = open_;
  // May run on a worker thread; post_ takes it to the main thread.
  request.reply = [post = post_, id](bool ok, std::string json_text) {
    post(reply_script(id, ok, json_text));
  };
  invoke_command(std::move(request));
}

void Bridge::run_plugin(const Json& id, std::string_view cmd, const Json& args) {
  const auto answer = [&](const Result<Json>& result) {
    if (result) {
      post_(reply_script(id, true, compact(*result)));
    } else {
      post_(reply_script(id, false, compact(Json(result.error()))));
    }
  };
  const std::string_view rest = cmd.substr(std::string_view("plugin:").size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) {
    answer(fail("Command " + std::string(cmd) + " not found"));
    return;
  }
  const std::string_view plugin = rest.substr(0, bar), op = rest.substr(bar + 1);
  if (auto allowed = permissions_.check(plugin, op); !allowed) {
    answer(fail(allowed.error()));
    return;
  }
  if (plugin == "window") {
    answer(run_window_op(window_, op, args));
  } else if (plugin == "opener" && op == "open_url") {
    answer(open_url_op(args, url_scopes_, open_));
  } else {
    answer(fail("Command " + std::string(cmd) + " not found"));
  }
}

}  // namespace parvo::host
