// A bare WebKitGTK window serving the same page under the same scheme, with no
// bridge handling: the baseline for start-up timings of the real host.
// Prints "shown <ms>" and "loaded <ms>" since start, then quits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

#include "host/app_context.hpp"

namespace {

// Initialized before main runs, so the printed times count from program start.
const auto kStart = std::chrono::steady_clock::now();
// Set in main before the scheme is registered; serve reads it on every request.
parvo::host::AppContext* g_context = nullptr;

long long ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               kStart)
      .count();
}

// A missing asset is answered with an empty body, not an error. The body is copied with g_memdup2
// because the stream outlives the local string, and the stream frees the copy with g_free. Only
// .js is told apart; every other path is labelled text/html.
void serve(WebKitURISchemeRequest* request, gpointer) {
  auto bytes = parvo::host::load_asset(*g_context, webkit_uri_scheme_request_get_path(request));
  std::string body = bytes ? *bytes : std::string();
  GInputStream* stream = g_memory_input_stream_new_from_data(
      g_memdup2(body.data(), body.size()), static_cast<gssize>(body.size()), g_free);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const bool js = g_str_has_suffix(path, ".js");
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()),
                                   js ? "text/javascript" : "text/html");
  g_object_unref(stream);
}

}  // namespace

int main() {
  auto context = parvo::host::create_context();
  g_context = &context;
  gtk_init(nullptr, nullptr);
  WebKitWebContext* web = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(web, "parvo", serve, nullptr, nullptr);
  // Registers parvo as a secure scheme, so pages loaded from it count as a secure context.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(web), "parvo");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1160, 680);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "map-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     // Returning FALSE lets the map event go on to other handlers.
                     std::printf("shown %lld\n", ms());
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_FINISHED) {
                       // Flushes before quitting so the timing is written even when stdout is a
                       // pipe; gtk_main_quit then ends the main loop and main returns.
                       std::printf("loaded %lld\n", ms());
                       std::fflush(stdout);
                       gtk_main_quit();
                     }
                   }),
                   nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "parvo://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
