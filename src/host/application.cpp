/*
 * Assembles the window application. build asks page_source for the start URL and the trusted
 * origins of this scheme's origin, then keeps the context. run creates the web view with the asset
 * server, the injected scripts and the trusted origins. It then wires the bridge and the window
 * events, navigates to the start URL and blocks in the event loop until the window is gone.
 */
#include "host/application.hpp"

#include <utility>

#include "core/os/os.hpp"
#include "host/asset_server.hpp"
#include "host/bridge.hpp"
#include "host/host_scripts.hpp"
#include "host/link_opener.hpp"
#include "host/page_source.hpp"
#include "host/webview.hpp"

namespace parvo::host {

Result<Application> Application::build(AppContext context) {
  auto source = page_source(context, Webview::origin_of(kScheme));
  if (!source) return fail(source.error());
  Application app;
  app.start_url_ = std::move(source->start_url);
  app.trusted_origins_ = std::move(source->trusted_origins);
  app.context_ = std::move(context);
  return app;
}

Result<void> Application::run() {
  WebviewOptions options;
  options.window = context_.window;
  // A context with no product name gets "Parvo" as its title.
  options.fallback_title =
      std::string(context_.product_name.empty() ? "Parvo" : context_.product_name);
  options.scheme = kScheme;
  options.identifier = std::string(context_.identifier);
  // Holds a pointer to this object's context_, which stays in place because run does not return
  // while the event loop runs.
  options.serve = [context = &context_](std::string_view path) {
    return serve_asset(*context, path);
  };
  options.trusted_origins = trusted_origins_;
  options.scripts = {kBridgeScript, kLinkClickScript};

  auto created = Webview::create(std::move(options));
  if (!created) return fail(created.error());
  Webview& webview = **created;

  // Replies may come from worker threads: they run in the page on the main one.
  auto dispatch = webview.dispatcher();
  Webview* view = &webview;
  // Hands each script to the dispatcher, so eval runs on the main thread; if_undelivered goes to
  // eval along with it.
  PostFn post = [dispatch, view](std::string script, std::string if_undelivered) {
    dispatch([view, script = std::move(script), if_undelivered = std::move(if_undelivered)] {
      view->eval(script, if_undelivered);
    });
  };
  const OpenFn open = [](std::string_view target) { return os::open_with_default(target); };
  // The bridge is local to run. The message handler holds it by reference, which stays valid
  // because the event loop ends before run returns.
  Bridge bridge(std::string(context_.version), Permissions(context_.granted),
                context_.open_url_scopes, webview, open, post);
  webview.on_message([&bridge](std::string_view text) { bridge.on_message(text); });
  // Only the link opener's schemes leave the window; anything else is dropped.
  webview.on_new_window([this, open](std::string_view url) {
    // The result of opening is discarded; a URL outside the scopes is not opened.
    if (opener_allows(context_.open_url_scopes, url)) (void)open(url);
  });
  webview.on_resized([view](Size size) {
    // Tells the page the new width and height through the window-resized event.
    view->eval(emit_script("window-resized", Json{{"width", size.width}, {"height", size.height}}));
  });
  webview.navigate(start_url_);
  webview.show();
  webview.run();
  return {};
}

}  // namespace parvo::host
