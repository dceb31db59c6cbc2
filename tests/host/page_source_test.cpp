#include "host/page_source.hpp"

#include <gtest/gtest.h>

#include "built_context.hpp"
#include "support/test_env.hpp"

namespace parvo::host {
namespace {

constexpr const char* kOrigin = "parvo://localhost";

// A process on the machine can set the variable for the window it starts:
// the shipped programs load their own page whatever it says.
TEST(PageSource, TheShippedBuildLoadsTheEmbeddedPageWhateverTheVariableSays) {
#ifdef PARVO_DEV_SERVER
  GTEST_SKIP() << "a development build follows PARVO_DEV_SERVER";
#endif
  for (const char* value : {"1", "0", ""}) {
    SCOPED_TRACE(value);
    parvo::testing::TestEnv env;
    env.set("PARVO_DEV_SERVER", value);
    auto source = page_source(context(), kOrigin);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(source->start_url, std::string(kOrigin) + std::string(context().window.url));
    EXPECT_EQ(source->trusted_origins, std::vector<std::string>{kOrigin});
  }
}

TEST(PageSource, APageThatIsNoAssetIsRefused) {
  AppContext broken = context();
  broken.window.url = "/missing.html";
  auto source = page_source(broken, kOrigin);
  ASSERT_FALSE(source);
  EXPECT_EQ(source.error(), "the window's page /missing.html is not an asset");
}

}  // namespace
}  // namespace parvo::host
