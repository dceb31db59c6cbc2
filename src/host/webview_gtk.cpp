// The engine on GTK 3 and WebKitGTK 4.1.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

#include "host/navigation_policy.hpp"
#include "host/private_folder.hpp"
#include "host/trusted_origin.hpp"
#include "host/webview.hpp"

namespace parvo::host {

// Holds all the GTK callbacks need; its address is the user data of every signal but the context
// menu's, and ~Webview destroys the window before the Impl goes.
struct Webview::Impl {
  WebviewOptions options;
  // Null once the window is destroyed, since on_destroy clears both; the public methods test them
  // before touching GTK.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::function<void(std::string_view)> message_handler;
  std::function<void(Size)> resized_handler;
  std::function<void(std::string_view)> new_window_handler;
  // Read and cleared on the main thread; calls queued by dispatch() check it.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // An owned copy, freed when a newer press replaces it and in the destructor.
  GdkEvent* last_press = nullptr;  // the press a drag starts from
  Size last_size;
  std::optional<Size> requested;  // set_size not yet applied by the window manager

  // Only the press copy is freed here; the window was already destroyed by ~Webview.
  ~Impl() {
    if (last_press != nullptr) gdk_event_free(last_press);
  }

  // A null URI, as before any page has loaded, is never trusted.
  bool trusted(const char* uri) const {
    return uri != nullptr && from_origin(uri, options.trusted_origins);
  }
};

namespace {

using Impl = Webview::Impl;

// Answers one request for the application's scheme: the path goes to the serve function, whose
// body, status, content type and CSP make the response. Any status other than 200 is labelled "Not
// Found".
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  // The heap copy of serve that register_scheme handed over as user data.
  const auto& serve = *static_cast<std::function<AssetResponse(std::string_view)>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is served as the empty path.
  AssetResponse r = serve(path != nullptr ? path : "");
  // g_bytes_new copies the body, so the AssetResponse may go once this function returns.
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status),
                                        r.status == 200 ? "OK" : "Not Found");
  if (!r.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!r.csp.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", r.csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Takes posts to the "parvo" handler and passes on only string values, and only while the view's
// current page is under a trusted origin.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  // Nothing reaches a destroyed view or an unset handler.
  if (impl->view == nullptr || !impl->message_handler) return;
  // Only the application's own pages may call; anything else is dropped.
  if (!impl->trusted(webkit_web_view_get_uri(impl->view))) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Non-string posts, such as objects, are dropped rather than converted.
  if (!jsc_value_is_string(value)) return;
  // A new copy, freed once the handler returns: the handler must not keep its string_view.
  char* text = jsc_value_to_string(value);
  impl->message_handler(text);
  g_free(text);
}

// An empty or missing page title falls back to the configured fallback title.
void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (impl->window == nullptr) return;
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(impl->window), title != nullptr && *title != '\0'
                                                     ? title
                                                     : impl->options.fallback_title.c_str());
}

// The top frame loads only what decide_navigation lets through. A web link
// the user followed goes to the handler (the link opener) instead; one a
// script started is only refused. New windows are left to "create".
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // Other decision types, such as new-window and response decisions, return FALSE and get WebKit's
  // default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* impl = static_cast<Impl*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  // A missing request or URI becomes the empty string, which decide_navigation refuses: it has no
  // colon and no trusted prefix.
  const char* raw = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string uri = raw != nullptr ? raw : "";
  switch (decide_navigation(uri, impl->options.trusted_origins)) {
    case Navigation::load:
      webkit_policy_decision_use(decision);
      return TRUE;
    case Navigation::open_outside:
      webkit_policy_decision_ignore(decision);
      // The user-gesture test tells a clicked link from a script-started navigation; only the
      // click goes to the handler.
      if (webkit_navigation_action_is_user_gesture(action) && impl->new_window_handler) {
        impl->new_window_handler(uri);
      }
      return TRUE;
    case Navigation::refuse:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A new window is never made: the address goes to the handler instead.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // A request without a URI is dropped without calling the handler.
  if (uri != nullptr && impl->new_window_handler) impl->new_window_handler(uri);
  // Returning null tells WebKit that no view was made, so no window opens.
  return nullptr;
}

// The right-click menu: none on the page; in a field that takes text only
// cut, copy, paste and select all, so that a key can be pasted with the
// mouse.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  // Outside editable content, returning TRUE shows no menu at all.
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  // Items are walked over a copy of the list because removing an item changes the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* at = items; at != nullptr; at = at->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(at->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        break;
      default:
        webkit_context_menu_remove(menu, item);
        break;
    }
  }
  g_list_free(items);
  // When none of the four actions is on offer, TRUE shows nothing rather than an empty menu.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// Keeps a copy of each single press on the view for start_dragging; double and triple presses are
// other event types and leave the last single press in place. FALSE lets the page still get the
// click.
gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    if (impl->last_press != nullptr) gdk_event_free(impl->last_press);
    impl->last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  }
  return FALSE;
}

// A configure event at exactly the size set_size asked for clears the pending request, so center
// stops using it. E.g. after set_size(800, 600) an event at 640x480 keeps it and one at 800x600
// clears it; the resize handler fires only when the size differs from the last one seen.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  const Size size{event->width, event->height};
  if (impl->requested && impl->requested->width == size.width &&
      impl->requested->height == size.height) {
    impl->requested.reset();
  }
  if (size.width != impl->last_size.width || size.height != impl->last_size.height) {
    impl->last_size = size;
    if (impl->resized_handler) impl->resized_handler(size);
  }
  return FALSE;
}

// Marks the Impl dead for queued dispatcher calls and leaves the main loop when run() is in it;
// the Impl itself lives until ~Webview.
void on_destroy(GtkWidget*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->window = nullptr;
  impl->view = nullptr;
  *impl->alive = false;
  // A window destroyed before run() has no loop to quit.
  if (gtk_main_level() > 0) gtk_main_quit();
}

// The engine's own data (the page's IndexedDB, where it keeps stored keys)
// and cache, in folders of the application's own that only the user may
// enter: the page encrypts keys with a key kept beside them, which protects
// a copied file, not the keys from another local user.
Result<WebKitWebContext*> private_context(const WebviewOptions& options) {
  // The same default name engine_data_folder uses for the Windows engine.
  const std::string name = options.identifier.empty() ? "parvo" : options.identifier;
  // Data goes under the user's XDG data directory and cache under the XDG cache directory, each in
  // a folder of this name.
  const std::filesystem::path data = std::filesystem::path(g_get_user_data_dir()) / name;
  const std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / name;
  for (const auto& folder : {data, cache}) {
    // Both folders are narrowed before any WebKit object exists, so a failure leaves nothing to
    // free.
    if (auto made = make_owner_only(folder); !made) {
      return fail("cannot keep the page's data to the user: " + made.error());
    }
  }
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

void register_scheme(WebKitWebContext* context, const WebviewOptions& options) {
  // The serve function lives as long as the web context: the process.
  webkit_web_context_register_uri_scheme(
      context, options.scheme.c_str(), serve_request,
      new std::function<AssetResponse(std::string_view)>(options.serve),
      [](gpointer p) { delete static_cast<std::function<AssetResponse(std::string_view)>*>(p); });
  // Secure, so WebCrypto and IndexedDB work for the page.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), options.scheme.c_str());
  // The page is compiled in; nothing is worth caching on disk.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

WebKitUserContentManager* content_manager(const WebviewOptions& options, Impl* impl) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // `patterns` keeps the strings alive while `allow` points into them.
  std::vector<std::string> patterns;
  for (const auto& origin : options.trusted_origins) patterns.push_back(origin + "/*");
  std::vector<const char*> allow;
  for (const auto& p : patterns) allow.push_back(p.c_str());
  // WebKit reads the allow list up to a terminating null.
  allow.push_back(nullptr);
  for (const auto& source : options.scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  g_signal_connect(manager, "script-message-received::parvo", G_CALLBACK(on_script_message), impl);
  webkit_user_content_manager_register_script_message_handler(manager, "parvo");
  return manager;
}

}  // namespace

Result<std::unique_ptr<Webview>> Webview::create(WebviewOptions options) {
  // Set before gtk_init_check so toolkit start-up already sees the name.
  g_set_prgname("parvo");
  // Without a display the error names the DISPLAY variable's value, empty when it is unset.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open display '") + (display != nullptr ? display : "") + "'");
  }
  auto impl = std::make_unique<Impl>();
  // The options move into the Impl first; `o` refers to that copy, which the callbacks read for
  // the window's whole life.
  impl->options = std::move(options);
  const WebviewOptions& o = impl->options;
  // A failure to narrow the folders stops creation before any widget exists.
  auto context = private_context(o);
  if (!context) return fail(context.error());
  register_scheme(*context, o);

  // The Impl's address is passed on; the heap object stays put when the unique_ptr moves into the
  // Webview.
  WebKitUserContentManager* manager = content_manager(o, impl.get());
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context,
                                                   "user-content-manager", manager, nullptr));
  // The view was built with the manager and keeps it, so this function's reference is dropped.
  g_object_unref(manager);
  g_object_unref(*context);  // the view holds it
  if (view_widget == nullptr) return fail("cannot create the web view");
  impl->view = WEBKIT_WEB_VIEW(view_widget);
  // With accelerated compositing a scrolling layer under an entrance
  // animation (the configuration dialog's body) is at times left unpainted
  // under load: header and footer drawn, the body white. The page is small
  // and paints quickly in software.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(impl->view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) {
    // The view is still floating with no parent; sinking and then unreffing frees it.
    g_object_ref_sink(view_widget);
    g_object_unref(view_widget);
    return fail("cannot create the window");
  }
  impl->window = window;
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, o.fallback_title.c_str());
  gtk_window_set_default_size(w, o.window.width, o.window.height);
  // Only the minimum size is hinted; the other fields are ignored under GDK_HINT_MIN_SIZE.
  GdkGeometry hints{};
  hints.min_width = o.window.min_width;
  hints.min_height = o.window.min_height;
  gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(w, o.window.decorations ? TRUE : FALSE);
  // GTK places the window centered on the screen when first shown; center() later works from the
  // monitor's work area instead.
  if (o.window.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  // Transparency takes an RGBA visual when the screen offers one, an app-paintable window and a
  // clear web view background.
  if (o.window.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
      gtk_widget_set_visual(window, rgba);
    }
    gtk_widget_set_app_paintable(window, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(impl->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), view_widget);

  // on_destroy is what ends run(): it clears the Impl's widget pointers and quits the loop.
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), impl.get());
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), impl.get());
  g_signal_connect(view_widget, "notify::title", G_CALLBACK(on_title), impl.get());
  g_signal_connect(view_widget, "button-press-event", G_CALLBACK(on_press), impl.get());
  g_signal_connect(view_widget, "create", G_CALLBACK(on_create), impl.get());
  // The context menu handler keeps no state, so it gets no user data.
  g_signal_connect(view_widget, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view_widget, "decide-policy", G_CALLBACK(on_decide_policy), impl.get());
  // The constructor is private, hence new rather than make_unique.
  return std::unique_ptr<Webview>(new Webview(std::move(impl)));
}

Webview::Webview(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::string Webview::origin_of(std::string_view scheme) {
  return std::string(scheme) + "://localhost";
}

// Destroying the window runs on_destroy while the Impl still exists; the alive flag is cleared as
// well so that calls queued afterwards do nothing.
Webview::~Webview() {
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
  *impl_->alive = false;
}

// Each setter replaces the previous handler; an empty function turns that callback off, since the
// callbacks test it before calling.
void Webview::on_message(std::function<void(std::string_view)> handler) {
  impl_->message_handler = std::move(handler);
}

void Webview::on_resized(std::function<void(Size)> handler) {
  impl_->resized_handler = std::move(handler);
}

void Webview::on_new_window(std::function<void(std::string_view)> handler) {
  impl_->new_window_handler = std::move(handler);
}

// Does nothing once the window is destroyed, as most methods below do.
void Webview::navigate(const std::string& url) {
  if (impl_->view != nullptr) webkit_web_view_load_uri(impl_->view, url.c_str());
}

void Webview::show() {
  if (impl_->window != nullptr) gtk_widget_show_all(impl_->window);
}

// Returns at once when the window is already gone; otherwise blocks until on_destroy quits the
// loop.
void Webview::run() {
  if (impl_->window != nullptr) gtk_main();
}

// Each call hands `fn` to the default main context; GLib runs it at once when the caller already
// owns that context, otherwise from the loop later. The Call carries the shared flag, so `fn` is
// skipped once the window is destroyed, and the destroy notify frees the Call either way.
std::function<void(std::function<void()>)> Webview::dispatcher() {
  // Captures the flag, not `this`, so the function stays usable after the Webview is gone.
  return [alive = impl_->alive](std::function<void()> fn) {
    struct Call {
      std::shared_ptr<bool> alive;
      std::function<void()> fn;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* call = static_cast<Call*>(p);
          if (*call->alive) call->fn();
          // Runs once: the source is removed after its first call.
          return G_SOURCE_REMOVE;
        },
        new Call{alive, std::move(fn)}, [](gpointer p) { delete static_cast<Call*>(p); });
  };
}

void Webview::eval(const std::string& script, const std::string&) {
  if (impl_->view == nullptr) return;
  // Fire and forget: with no callback, the script's result and any error it raises are never seen
  // here.
  webkit_web_view_evaluate_javascript(impl_->view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

namespace {

// Gives an empty state while the window or its GDK window does not exist, so the two state tests
// below read false before the window is realized.
GdkWindowState state_of(GtkWidget* window) {
  GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(window) : nullptr;
  return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
}

}  // namespace

bool Webview::is_maximized() {
  return impl_->window != nullptr && gtk_window_is_maximized(GTK_WINDOW(impl_->window));
}
bool Webview::is_minimized() {
  return state_of(impl_->window) & GDK_WINDOW_STATE_ICONIFIED;
}
bool Webview::is_fullscreen() {
  return state_of(impl_->window) & GDK_WINDOW_STATE_FULLSCREEN;
}
bool Webview::is_focused() {
  return impl_->window != nullptr && gtk_window_is_active(GTK_WINDOW(impl_->window));
}
bool Webview::is_decorated() {
  return impl_->window != nullptr && gtk_window_get_decorated(GTK_WINDOW(impl_->window));
}
bool Webview::is_resizable() {
  return impl_->window != nullptr && gtk_window_get_resizable(GTK_WINDOW(impl_->window));
}
bool Webview::is_visible() {
  return impl_->window != nullptr && gtk_widget_get_visible(impl_->window);
}

// GTK's own idea of the size, which may lag a set_size the window manager has not applied yet.
Size Webview::inner_size() {
  Size s;
  if (impl_->window != nullptr) gtk_window_get_size(GTK_WINDOW(impl_->window), &s.width, &s.height);
  return s;
}
Size Webview::outer_size() {
  return inner_size();
}  // no frame of its own

Position Webview::outer_position() {
  Position p;
  if (impl_->window != nullptr) gtk_window_get_position(GTK_WINDOW(impl_->window), &p.x, &p.y);
  return p;
}
// Screen coordinates of the GDK window's origin; the position stays as constructed until the
// window is realized.
Position Webview::inner_position() {
  Position p;
  GdkWindow* gdk = impl_->window != nullptr ? gtk_widget_get_window(impl_->window) : nullptr;
  if (gdk != nullptr) gdk_window_get_origin(gdk, &p.x, &p.y);
  return p;
}
// GTK reports a whole-number factor, returned here as a double; 1.0 once the window is gone.
double Webview::scale_factor() {
  return impl_->window != nullptr ? gtk_widget_get_scale_factor(impl_->window) : 1.0;
}
// The window's title, which on_title keeps in step with the page's.
std::string Webview::title() {
  const char* t =
      impl_->window != nullptr ? gtk_window_get_title(GTK_WINDOW(impl_->window)) : nullptr;
  return t != nullptr ? t : "";
}

void Webview::minimize() {
  if (impl_->window != nullptr) gtk_window_iconify(GTK_WINDOW(impl_->window));
}
void Webview::maximize() {
  if (impl_->window != nullptr) gtk_window_maximize(GTK_WINDOW(impl_->window));
}
void Webview::unmaximize() {
  if (impl_->window != nullptr) gtk_window_unmaximize(GTK_WINDOW(impl_->window));
}
// gtk_window_resize only asks the window manager; `requested` remembers the size until
// on_configure sees it applied.
void Webview::set_size(Size logical) {
  if (impl_->window == nullptr) return;
  gtk_window_resize(GTK_WINDOW(impl_->window), logical.width, logical.height);
  impl_->requested = logical;
}

void Webview::center() {
  if (impl_->window == nullptr) return;
  GtkWindow* w = GTK_WINDOW(impl_->window);
  GdkDisplay* display = gtk_widget_get_display(impl_->window);
  GdkWindow* gdk = gtk_widget_get_window(impl_->window);
  // Tries the window's monitor, then the primary one, then the first, and gives up when there is
  // none.
  GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk)
                                       : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // A size just asked for may not have reached the window yet.
  Size size = impl_->requested ? *impl_->requested : inner_size();
  // E.g. a work area at x 0, width 1920, and a width of 800 give x = 0 + (1920 - 800) / 2 = 560.
  gtk_window_move(w, area.x + (area.width - size.width) / 2,
                  area.y + (area.height - size.height) / 2);
}

void Webview::hide() {
  if (impl_->window != nullptr) gtk_widget_hide(impl_->window);
}
// close asks the window to close as the title-bar button would; destroy below removes it at once
// and runs on_destroy.
void Webview::close() {
  if (impl_->window != nullptr) gtk_window_close(GTK_WINDOW(impl_->window));
}
void Webview::destroy() {
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
}

// Starts a window-manager move from the last single press on the view, only while that button is
// still held down.
Result<void> Webview::start_dragging() {
  if (impl_->window == nullptr) return fail("the window is gone");
  GdkEvent* press = impl_->last_press;
  if (press == nullptr) return fail("no mouse button is pressed");
  const GdkEventButton& b = press->button;
  GdkWindow* gdk = gtk_widget_get_window(impl_->window);
  GdkDevice* device = gdk_event_get_device(press);
  // Buttons 1 to 5 have the masks GDK_BUTTON1_MASK to GDK_BUTTON5_MASK; any other button has no
  // mask to test.
  if (gdk == nullptr || device == nullptr || b.button < 1 || b.button > 5) {
    return fail("no mouse button is pressed");
  }
  // A quick click has already let go by the time the page asks.
  GdkModifierType mask{};
  gdk_window_get_device_position(gdk, device, nullptr, nullptr, &mask);
  // E.g. button 1 tests GDK_BUTTON1_MASK and button 3 tests GDK_BUTTON1_MASK << 2, which is
  // GDK_BUTTON3_MASK.
  if ((mask & (GDK_BUTTON1_MASK << (b.button - 1))) == 0) {
    return fail("the mouse button is no longer down");
  }
  // The press's root coordinates and time start the move where the pointer went down.
  gtk_window_begin_move_drag(GTK_WINDOW(impl_->window), static_cast<gint>(b.button),
                             static_cast<gint>(b.x_root), static_cast<gint>(b.y_root), b.time);
  return {};
}

}  // namespace parvo::host
