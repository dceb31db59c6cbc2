// The application context: the fixed description of the application that the
// window layer needs before the window opens. Generated at build time from
// ui/context/ and the built page (generated/app_assets.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvo::host {

struct WindowConfig {
  std::string_view label;  // "main"
  std::string_view title;
  std::string_view url;  // asset path of the page, "/index.html"
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool center = false;
  bool decorations = true;
  bool transparent = false;
  std::string_view browser_args;
};

struct Asset {
  std::string_view path;            // with a leading "/"
  const unsigned char* compressed;  // Brotli
  std::size_t compressed_size;
  std::size_t size;  // decompressed
};

struct AppContext {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  WindowConfig window;
  std::string_view csp;                   // directives in order, "; " between them
  std::string_view script_hash;           // "'sha256-...'" of the served script
  std::vector<std::string_view> granted;  // window and link-opener operations the page may call
  std::vector<std::string_view>
      open_url_scopes;  // URL patterns the link opener accepts, "https://*"
  const Asset* assets;
  std::size_t asset_count;
};

// Built once at start-up on the start-up thread.
AppContext create_context();

// The decompressed bytes of an asset; nothing for an unknown path.
std::optional<std::string> load_asset(const AppContext& context, std::string_view path);

// The policy an asset is served with: the script hash is added to the script
// sources for /index.html.
std::string policy_for(const AppContext& context, std::string_view path);

}  // namespace parvo::host
