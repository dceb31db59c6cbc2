/*
 * Checks decide_navigation against a table of addresses while only the app's own origin is
 * trusted. Addresses under that origin load, and http and https addresses go outside. Every other
 * scheme, a bare origin, a lookalike origin and an empty string are refused. A final check trusts
 * a second origin and expects it to load.
 */
#include "host/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace parvo::host {
namespace {

TEST(NavigationPolicy, OnlyTheOwnOriginLoadsWebLinksLeaveAndTheRestIsRefused) {
  const std::vector<std::string> origins = {"parvo://localhost"};
  // The scheme is expected to match without regard to case but exactly, so "HTTPS" goes outside
  // while "https" alone and "httpsx" are refused.
  const struct {
    const char* uri;
    Navigation want;
  } cases[] = {
      {"parvo://localhost/index.html", Navigation::load},
      {"parvo://localhost/", Navigation::load},
      {"parvo://localhost.evil/index.html", Navigation::refuse},
      {"parvo://localhost", Navigation::refuse},
      {"https://example.com/guide", Navigation::open_outside},
      {"http://127.0.0.1:3080/", Navigation::open_outside},
      {"HTTPS://example.com/", Navigation::open_outside},
      {"http://localhost:3010/",
       Navigation::open_outside},  // the development server: not ours here
      {"file:///home/user/.claude/settings.json", Navigation::refuse},  // a dropped file
      {"data:text/html,<p>x</p>", Navigation::refuse},
      {"javascript:alert(1)", Navigation::refuse},
      {"about:blank", Navigation::refuse},
      {"mailto:a@example.com", Navigation::refuse},
      {"https", Navigation::refuse},
      {"httpsx://example.com/", Navigation::refuse},
      {"", Navigation::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation(c.uri, origins), c.want) << c.uri;
  }
  // A development build trusts its server as well.
  EXPECT_EQ(
      decide_navigation("http://localhost:3010/", {"parvo://localhost", "http://localhost:3010"}),
      Navigation::load);
}

}  // namespace
}  // namespace parvo::host
