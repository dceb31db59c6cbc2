/*
 * Checks serve_asset's responses for the page and for unknown paths, and the extension-to-type
 * mapping of content_type_for.
 */
#include "host/asset_server.hpp"

#include <gtest/gtest.h>

#include "built_context.hpp"

namespace parvo::host {
namespace {

TEST(AssetServer, PageIsServedWithItsPolicy) {
  auto r = serve_asset(context(), "/index.html");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
  EXPECT_NE(r.body.find("<div id=\"root\">"), std::string::npos);
  // The page response carries exactly policy_for's text, which includes the script hash.
  EXPECT_EQ(r.csp, policy_for(context(), "/index.html"));
  EXPECT_NE(r.csp.find(std::string(context().script_hash)), std::string::npos);
}

// A not-found response has neither body nor policy; a query string or a .. segment is not stripped
// before the lookup.
TEST(AssetServer, UnknownPathIsNotFoundWithNoContent) {
  for (const char* path : {"/icons/tools/hermes.svg", "/", "", "/index.html?x", "/../index.html"}) {
    auto r = serve_asset(context(), path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(r.body.empty()) << path;
    EXPECT_TRUE(r.csp.empty()) << path;
  }
}

// The type comes from the extension alone, so the paths need not be in the table; a dot in a
// folder name does not count, and a path with no extension gets application/octet-stream.
TEST(AssetServer, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/assets/index.js", "text/javascript; charset=utf-8"},
      {"/assets/index.css", "text/css; charset=utf-8"},
      {"/fonts/inter-400.woff2", "font/woff2"},
      {"/fonts/NotoSans-Bold.ttf", "font/ttf"},
      {"/icons/tools/codex.svg", "image/svg+xml"},
      {"/brand/parvo-logo.png", "image/png"},
      {"/a.dir/noext", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace parvo::host
