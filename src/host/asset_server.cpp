/*
 * Answers the application's asset scheme. serve_asset loads a path's decompressed bytes and pairs
 * them with a content type chosen by extension and with the policy from policy_for. An unknown
 * path gets the default 404 with empty fields.
 */
#include "host/asset_server.hpp"

#include <array>
#include <utility>

namespace parvo::host {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // Only a dot in the last path segment counts, so "/a.b/file" has no extension and gets
  // octet-stream.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    // The extension keeps its dot and is compared exactly, so ".PNG" falls back to octet-stream.
    const auto ext = path.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return type;
    }
  }
  return "application/octet-stream";
}

AssetResponse serve_asset(const AppContext& context, std::string_view path) {
  auto bytes = load_asset(context, path);
  // An unknown path returns status 404 with an empty type, body and policy.
  if (!bytes) return {};
  return {200, std::string(content_type_for(path)), std::move(*bytes), policy_for(context, path)};
}

}  // namespace parvo::host
