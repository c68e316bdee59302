#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "context/configuration.hpp"
#include "context/permissions.hpp"

namespace {

using velm::WindowConfig;

const velm::ApplicationContext& context() {
  static const velm::ApplicationContext built = velm::buildApplicationContext(velm::embeddedAssetTable());
  return built;
}

TEST(ApplicationContext, CarriesTheIdentityAndPackageInformation) {
  const velm::AppConfig& config = context().config;
  EXPECT_EQ(config.identity.productName, "VELM Inkwarden");
  EXPECT_EQ(config.identity.version, "0.3.1");
  EXPECT_TRUE(std::regex_match(config.identity.identifier, std::regex("[a-z0-9-]+\\.[a-z0-9-]+\\.[a-z0-9-]+")));
  EXPECT_FALSE(config.identity.mainBinaryName.has_value());

  const velm::PackageInfo& package = context().package;
  EXPECT_EQ(package.name, "VELM Inkwarden");
  EXPECT_EQ(package.version, (velm::SemanticVersion{0, 3, 1, {}, {}}));
  EXPECT_EQ(package.authors, "");
  EXPECT_EQ(package.description, "Offline VELM PDF stamp editor");
  EXPECT_EQ(package.packageName, "velm-inkwarden");
}

TEST(ApplicationContext, HasTheOneWindowMainWithItsSixSettings) {
  ASSERT_EQ(context().config.app.windows.size(), 1u);
  const WindowConfig& main = context().config.app.windows.front();
  WindowConfig expected;  // the defaults, with the six values this application sets
  expected.title = "VELM Inkwarden";
  expected.width = 1360;
  expected.height = 900;
  expected.minWidth = 880;
  expected.minHeight = 640;
  expected.dragDropEnabled = false;

  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, expected.title);
  EXPECT_EQ(main.width, expected.width);
  EXPECT_EQ(main.height, expected.height);
  EXPECT_EQ(main.minWidth, expected.minWidth);
  EXPECT_EQ(main.minHeight, expected.minHeight);
  EXPECT_EQ(main.dragDropEnabled, expected.dragDropEnabled);
  EXPECT_EQ(main.maxWidth, std::nullopt);
  EXPECT_EQ(main.maxHeight, std::nullopt);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_TRUE(main.resizable && main.create && main.visible && main.focus && main.decorations && main.shadow);
  EXPECT_FALSE(main.center || main.fullscreen || main.useHttpsScheme || main.javascriptDisabled);
}

TEST(WindowConfig, ARecordWithNoSettingsHasTheDefaults) {
  const WindowConfig window;
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.width, 800);
  EXPECT_EQ(window.height, 600);
  EXPECT_FALSE(window.minWidth || window.minHeight || window.maxWidth || window.maxHeight);
  EXPECT_FALSE(window.x || window.y || window.userAgent || window.theme || window.devtools ||
               window.backgroundColor || window.dataDirectory || window.additionalBrowserArgs);
  EXPECT_TRUE(window.dragDropEnabled);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_TRUE(window.focus && window.visible && window.decorations && window.shadow);
  EXPECT_FALSE(window.center || window.fullscreen || window.transparent || window.maximized ||
               window.alwaysOnTop || window.skipTaskbar || window.incognito || window.zoomHotkeysEnabled ||
               window.useHttpsScheme || window.javascriptDisabled);
}

TEST(ApplicationContext, CarriesThePolicyAndTheOtherSecuritySettings) {
  const velm::SecuritySettings& security = context().config.security;
  const std::string expected =
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
      "worker-src 'self' blob:; img-src 'self' data: blob:; font-src 'self' data:; "
      "connect-src 'self' velm-ipc: velm-ipc://localhost velm: velm://localhost";
  EXPECT_EQ(security.contentSecurityPolicy, expected);
  EXPECT_FALSE(security.developmentContentSecurityPolicy.has_value());
  EXPECT_FALSE(security.freezePrototype);
  EXPECT_FALSE(security.additionalHeaders.has_value());
  EXPECT_FALSE(security.localFileProtocol.enable);
  EXPECT_TRUE(security.localFileProtocol.scope.empty());
  EXPECT_FALSE(security.forbidPolicyAdditions);
  EXPECT_EQ(security.bridgePattern, velm::BridgePattern::Brownfield);
}

TEST(ContentSecurityPolicy, TakesTheLocalOriginItIsGiven) {
  EXPECT_TRUE(velm::contentSecurityPolicy("http", "http://127.0.0.1:8123")
                  .ends_with("connect-src 'self' velm-ipc: velm-ipc://localhost http: http://127.0.0.1:8123"));
}

TEST(ApplicationContext, CarriesTheBuildPackagingAndTheFilledSlots) {
  const velm::ApplicationContext& built = context();
  EXPECT_EQ(built.config.build.frontendDist, "../desktop-dist");
  EXPECT_FALSE(built.config.build.devUrl || built.config.build.beforeBuildCommand || built.config.build.beforeDevCommand);
  EXPECT_EQ(built.config.packaging.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_TRUE(built.config.services.empty());
  EXPECT_FALSE(built.config.app.withGlobalScriptInterface);
  EXPECT_FALSE(built.config.app.trayIcon.has_value());
  EXPECT_FALSE(built.appIcon.has_value());
  EXPECT_FALSE(built.globalScripts.has_value());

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
