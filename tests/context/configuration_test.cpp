#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "context/configuration.hpp"
#include "context/permissions.hpp"

namespace {

const velm::ApplicationContext& context() {
  static const velm::ApplicationContext built = velm::buildApplicationContext(velm::embeddedAssetTable());
  return built;
}

// The window's title, size and minimum size, the application's name and version and the page's
// policy are checked where the user meets them: the real window (tests/desktop/window.test.mjs),
// the bridge's answers (bridge_dispatch_test.cpp) and the browser enforcing the served policy
// (tests/browser/page-load.test.mjs). What no test can drive under Xvfb is a file dropped on the
// window: the toolkit's own drop handling must stay off, or a dropped PDF replaces the editor's page.
TEST(ApplicationContext, TheMainWindowLeavesDroppedFilesToThePage) {
  ASSERT_EQ(context().config.app.windows.size(), 1u);
  EXPECT_FALSE(context().config.app.windows.front().dragDropEnabled);
}

TEST(ContentSecurityPolicy, TakesTheLocalOriginItIsGiven) {
  EXPECT_TRUE(velm::contentSecurityPolicy("http", "http://127.0.0.1:8123")
                  .ends_with("connect-src 'self' velm-ipc: velm-ipc://localhost http: http://127.0.0.1:8123"));
}

TEST(ApplicationContext, ServesTheEmbeddedPageUnderTheGrantTable) {
  const velm::ApplicationContext& built = context();
  ASSERT_NE(built.assets, nullptr);
  const auto index = built.assets->get("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_TRUE(std::string(index->begin(), index->end()).starts_with("<!DOCTYPE html>"));
  ASSERT_NE(built.permissions, nullptr);
  EXPECT_FALSE(built.permissions->grants.allowed.empty());
}

TEST(SemanticVersion, ParsesCoreNumbersPreReleaseAndBuildMetadata) {
  using V = velm::SemanticVersion;
  const std::pair<const char*, V> cases[] = {
      {"0.3.1", V{0, 3, 1, {}, {}}},
      {"10.20.30", V{10, 20, 30, {}, {}}},
      {"1.0.0-alpha.1", V{1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0+build.7", V{1, 0, 0, {}, {"build", "7"}}},
      {"1.0.0-rc-1+0001", V{1, 0, 0, {"rc-1"}, {"0001"}}},
      {"18446744073709551615.0.0", V{18446744073709551615u, 0, 0, {}, {}}},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = velm::parseSemanticVersion(text);
    ASSERT_TRUE(parsed) << '"' << text << "\": " << parsed.error();
    EXPECT_EQ(*parsed, expected) << '"' << text << '"';
  }
}

TEST(SemanticVersion, NamesThePartThatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "the version MAJOR.MINOR.PATCH is missing"},
      {"-1.3.1", "the version MAJOR.MINOR.PATCH is missing"},
      {"0.3", "the version \"0.3\" has 2 numbers, not 3"},
      {"0.3.1.4", "the version \"0.3.1.4\" has 4 numbers, not 3"},
      {"0..1", "the minor number is empty"},
      {"01.3.1", "the major number \"01\" has a leading zero"},
      {"0.3.x", "the patch number \"x\" is not a number"},
      {"0.3.99999999999999999999", "the patch number \"99999999999999999999\" is too large"},
      {"0.3.1-", "the pre-release is empty"},
      {"0.3.1-01", "the pre-release identifier \"01\" is a number with a leading zero"},
      {"0.3.1-a..b", "the pre-release \"a..b\" has an empty identifier"},
      {"0.3.1-a_b", "the pre-release identifier \"a_b\" has a character other than ASCII letters, digits and '-'"},
      {"0.3.1+", "the build metadata is empty"},
      {"0.3.1+a.b.", "the build metadata \"a.b.\" has an empty identifier"},
  };
  for (const auto& [text, failure] : cases) {
    const auto parsed = velm::parseSemanticVersion(text);
    ASSERT_FALSE(parsed) << '"' << text << '"';
    EXPECT_EQ(parsed.error(), failure) << '"' << text << '"';
  }
}

}  // namespace
