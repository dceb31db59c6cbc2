/*
 * Checks open_url_op and opener_allows. A URL is passed to the open callback only when it matches
 * one of the scope patterns. Other URLs and malformed arguments come back as errors without any
 * open, and a failing opener's error is passed through unchanged.
 */
#include "host/link_opener.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvo::host {
namespace {

const std::vector<std::string_view> kScopes = {"mailto:*", "tel:*", "http://*", "https://*"};

// Matching is on the whole string: a leading space, an extra letter in the scheme or another
// scheme is refused, and the refusal message starts with the operation name.
TEST(LinkOpener, OnlyTheFourSchemesAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/docs", true},
      {"http://127.0.0.1:3080", true},
      {"mailto:someone@example.com", true},
      {"tel:+8610123456", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"ftp://example.com", false},
      {"httpx://example.com", false},
      {" https://example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> opened;
    auto answer = open_url_op({{"url", c.url}}, kScopes, [&](std::string_view u) -> Result<void> {
      opened.emplace_back(u);
      return {};
    });
    EXPECT_EQ(answer.has_value(), c.opened) << c.url;
    if (c.opened) {
      EXPECT_EQ(opened, std::vector<std::string>{c.url});
    } else {
      EXPECT_TRUE(opened.empty()) << c.url;
      EXPECT_TRUE(answer.error().starts_with("opener.open_url not allowed")) << answer.error();
    }
  }
}

TEST(LinkOpener, MissingUrlAndOpenFailureAreErrors) {
  int opens = 0;
  auto counting = [&](std::string_view) -> Result<void> {
    ++opens;
    return {};
  };
  // An object without url, a non-string url and an array are each refused before any open.
  EXPECT_FALSE(open_url_op(Json::object(), kScopes, counting));
  EXPECT_FALSE(open_url_op({{"url", 5}}, kScopes, counting));
  EXPECT_FALSE(open_url_op(Json::array(), kScopes, counting));
  EXPECT_EQ(opens, 0);

  auto failing = [](std::string_view) -> Result<void> { return fail("no handler"); };
  auto answer = open_url_op({{"url", "https://example.com"}}, kScopes, failing);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "no handler");
}

// A '*' may span dots and slashes or match nothing, as bare "tel:" shows; an empty scope list
// allows nothing.
TEST(LinkOpener, StarMatchesAnyRunOfCharacters) {
  EXPECT_TRUE(opener_allows({"https://*.example.com/*"}, "https://a.example.com/x"));
  EXPECT_FALSE(opener_allows({"https://*.example.com/*"}, "https://a.example.org/x"));
  EXPECT_TRUE(opener_allows({"tel:*"}, "tel:"));
  EXPECT_FALSE(opener_allows({}, "https://example.com"));
}

}  // namespace
}  // namespace parvo::host
