// The page's calls, as they arrive from the injected script: one JSON text
// {"id": n, "cmd": name, "args": {...}} each. Application commands go to the
// command table, `plugin:<name>|<op>` calls to the window layer behind the
// permission check. Every answer goes back as a script for the page.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "host/link_opener.hpp"
#include "host/permissions.hpp"
#include "host/window_control.hpp"

namespace parvo::host {

// Runs a script in the page, or `if_undelivered` when the engine will not
// take `script`. Must be safe to call from any thread.
using PostFn = std::function<void(std::string script, std::string if_undelivered)>;

// The script that settles call `id` in the page.
std::string reply_script(const Json& id, bool ok, std::string_view json_text);

// The script that fails call `id` in the page when its answer cannot reach it.
std::string undelivered_script(const Json& id);

// The script that delivers an event to the page's listeners.
std::string emit_script(std::string_view event, const Json& payload);

class Bridge {
 public:
  Bridge(std::string version, Permissions permissions, std::vector<std::string_view> url_scopes,
         WindowControl& window, OpenFn open, PostFn post);

  // On the main thread. A message that is not a call with a numeric id
  // cannot be answered and is dropped.
  void on_message(std::string_view text);

 private:
  void run_plugin(const Json& id, std::string_view cmd, const Json& args);
  void answer(const Json& id, bool ok, std::string_view json_text);

  std::string version_;
  Permissions permissions_;
  std::vector<std::string_view> url_scopes_;
  WindowControl& window_;
  OpenFn open_;
  PostFn post_;
};

}  // namespace parvo::host
