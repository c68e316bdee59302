#include <gtest/gtest.h>

#include <string>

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

struct VersionCase {
  const char* text;
  std::optional<velm::SemanticVersion> parsed;
};

TEST(SemanticVersion, ParsesCoreNumbersPreReleaseAndBuildMetadata) {
  using V = velm::SemanticVersion;
  const VersionCase cases[] = {
      {"0.3.1", V{0, 3, 1, {}, {}}},
      {"10.20.30", V{10, 20, 30, {}, {}}},
      {"1.0.0-alpha.1", V{1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0+build.7", V{1, 0, 0, {}, {"build", "7"}}},
      {"1.0.0-rc-1+0001", V{1, 0, 0, {"rc-1"}, {"0001"}}},
      {"", std::nullopt},
      {"0.3", std::nullopt},
      {"0.3.1.4", std::nullopt},
      {"01.3.1", std::nullopt},
      {"0.3.x", std::nullopt},
      {"0.3.1-", std::nullopt},
      {"0.3.1-01", std::nullopt},
      {"0.3.1+", std::nullopt},
      {"0.3.1-a..b", std::nullopt},
      {"-1.3.1", std::nullopt},
      {"0.3.99999999999999999999", std::nullopt},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(velm::parseSemanticVersion(c.text), c.parsed) << '"' << c.text << '"';
  }
}

}  // namespace
