#include "host/bridge.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/dispatch_command.hpp"
#include "core/json_duplicate.hpp"
#include "core/json_parse.hpp"
#include "host/window_ops.hpp"

namespace parvo::host {
namespace {

// Reads a message that the JSON reader refuses (a lone surrogate such as
// "\udc00", which JSON.stringify writes, or bytes that are not UTF-8) up to
// its fault: the id is usually read by then, as the page's script writes it
// first, so the call can still be answered.
class RefusedCall : public nlohmann::json_sax<Json> {
 public:
  std::optional<Json> id;
  std::string reason = "the message is not JSON";

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t v) override { return value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    at_id_ = depth_ == 1 && k == "id";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    std::string_view what = e.what();
    // Without the reader's "[json.exception.parse_error.101] " tag.
    if (const auto tag = what.find("] "); what.starts_with('[') && tag != what.npos) {
      what.remove_prefix(tag + 2);
    }
    reason = what;
    return false;
  }

 private:
  bool value(std::optional<Json> v = std::nullopt) {
    if (at_id_ && depth_ == 1 && !id) id = std::move(v);
    at_id_ = false;
    return true;
  }
  bool open() {
    value();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool at_id_ = false;
};

}  // namespace

std::string reply_script(const Json& id, bool ok, std::string_view json_text) {
  // The answer travels as a JS string literal, so nothing in it can run.
  return "window.__PARVO__.__reply(" + compact(id) + "," + (ok ? "true" : "false") + "," +
         compact(Json(std::string(json_text))) + ")";
}

std::string undelivered_script(const Json& id) {
  return reply_script(id, false, compact(Json("结果未能送回页面")));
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

void Bridge::answer(const Json& id, bool ok, std::string_view json_text) {
  post_(reply_script(id, ok, json_text), undelivered_script(id));
}

void Bridge::on_message(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) {
    RefusedCall refused;
    Json::sax_parse(text, &refused);
    if (refused.id) {
      answer(*refused.id, false, compact(Json("invalid call: " + refused.reason)));
    }
    return;
  }
  if (!parsed->is_object()) return;
  Json message = std::move(*parsed);
  auto found = message.find("id");
  if (found == message.end() || !found->is_number_integer()) return;
  const Json id = *found;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    answer(id, false, compact(Json("invalid call: no command name")));
    return;
  }
  const std::string name = cmd->get<std::string>();
  Json args = message.contains("args") ? message["args"] : Json::object();
  // The parsed value keeps the last of a key given twice; a record argument
  // (a role row, the switches) with a field given twice is invalid instead.
  if (auto twice = find_duplicate_key(text);
      twice && !twice->path.empty() && twice->path.front() == "args") {
    const std::string& arg = twice->path.size() > 1 ? twice->path[1] : twice->key;
    answer(id, false,
           compact(Json("invalid args `" + arg + "` for command `" + name + "`: duplicate field `" +
                        twice->key + "`")));
    return;
  }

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
    post(reply_script(id, ok, json_text), undelivered_script(id));
  };
  invoke_command(std::move(request));
}

void Bridge::run_plugin(const Json& id, std::string_view cmd, const Json& args) {
  const auto settle = [&](const Result<Json>& result) {
    if (result) {
      answer(id, true, compact(*result));
    } else {
      answer(id, false, compact(Json(result.error())));
    }
  };
  const std::string_view rest = cmd.substr(std::string_view("plugin:").size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) {
    settle(fail("Command " + std::string(cmd) + " not found"));
    return;
  }
  const std::string_view plugin = rest.substr(0, bar), op = rest.substr(bar + 1);
  if (auto allowed = permissions_.check(plugin, op); !allowed) {
    settle(fail(allowed.error()));
    return;
  }
  if (plugin == "window") {
    settle(run_window_op(window_, op, args));
  } else if (plugin == "opener" && op == "open_url") {
    settle(open_url_op(args, url_scopes_, open_));
  } else {
    settle(fail("Command " + std::string(cmd) + " not found"));
  }
}

}  // namespace parvo::host
