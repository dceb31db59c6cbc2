// A stand-in application context for working on the window layer before the
// page build provides the real one: a two-file page that asks the backend for
// the tool versions and shows the answer. Its assets are stored uncompressed.
#include <algorithm>
#include <string>

#include "host/app_context.hpp"

namespace parvo::host {
namespace {

constexpr std::string_view kIndex = R"(<!doctype html>
<html lang="zh-CN" data-theme="light">
<head><meta charset="UTF-8"><title>Parvo</title>
<script type="module" src="/app.js"></script></head>
<body style="background:#fff;font:15px sans-serif"><div id="root">加载中</div></body>
</html>
)";

// The script relies on a window.__PARVO__ object whose invoke returns a promise; either its result
// or its error replaces the loading text in #root.
constexpr std::string_view kScript = R"(const root = document.getElementById("root");
window.__PARVO__.invoke("get_tool_versions", {}).then(
  (v) => { root.textContent = "get_tool_versions: " + JSON.stringify(v); },
  (e) => { root.textContent = "get_tool_versions failed: " + e; });
)";

// The entries point straight into the static literals above, so the table needs no copies and
// stays valid for the whole run.
const Asset kAssets[] = {
    {"/index.html", reinterpret_cast<const unsigned char*>(kIndex.data()), kIndex.size(),
     kIndex.size()},
    {"/app.js", reinterpret_cast<const unsigned char*>(kScript.data()), kScript.size(),
     kScript.size()},
};

}  // namespace

AppContext create_context() {
  AppContext c;
  c.product_name = "Parvo";
  c.version = "0.1.70";
  c.identifier = "com.pvtolvy.desktop";
  // The window's page "/index.html" must be a path in kAssets, because page_source refuses a page
  // that is not an asset.
  c.window = {"main", "Parvo", "/index.html", 1160, 680, 900, 560, true, false, true, ""};
  // Scripts may only come from the page's own origin, so the script is an asset rather than
  // inline; inline styles stay allowed, which the body's style attribute needs.
  c.csp =
      "default-src 'self'; img-src 'self' data:; script-src 'self'; style-src 'self' "
      "'unsafe-inline'";
  c.granted = {"window.is_maximized", "window.minimize",        "window.maximize",
               "window.unmaximize",   "window.toggle_maximize", "window.set_size",
               "window.center",       "window.destroy",         "window.close",
               "window.hide",         "window.start_dragging",  "opener.open_url"};
  c.assets = kAssets;
  c.asset_count = std::size(kAssets);
  return c;
}

// Searches the table linearly for the exact path; an unknown path gives nullopt, and a found one
// gives its stored bytes as they are.
std::optional<std::string> load_asset(const AppContext& context, std::string_view path) {
  const Asset* end = context.assets + context.asset_count;
  const Asset* a =
      std::find_if(context.assets, end, [&](const Asset& x) { return x.path == path; });
  if (a == end) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(a->compressed), a->compressed_size);
}

// Every path gets the same policy.
std::string policy_for(const AppContext& context, std::string_view) {
  return std::string(context.csp);
}

}  // namespace parvo::host
