// The application context: the configuration compiled into the program, the asset provider that
// serves the embedded front end, and the slots that the window icon and the bridge permissions fill.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/asset_provider.hpp"
#include "context/result.hpp"

namespace velm {

// The page's own origin, and the origin of the message bridge. The web view addresses both in this
// form, and the page's connect-src sources are derived from these constants.
inline constexpr std::string_view kLocalScheme = "velm";
inline constexpr std::string_view kLocalOrigin = "velm://localhost";
inline constexpr std::string_view kBridgeScheme = "velm-ipc";
inline constexpr std::string_view kBridgeOrigin = "velm-ipc://localhost";
static_assert(kLocalOrigin.substr(0, kLocalScheme.size()) == kLocalScheme &&
              kLocalOrigin.substr(kLocalScheme.size()) == "://localhost");
static_assert(kBridgeOrigin.substr(0, kBridgeScheme.size()) == kBridgeScheme &&
              kBridgeOrigin.substr(kBridgeScheme.size()) == "://localhost");

inline constexpr std::string_view kProductName = "VELM Inkwarden";
inline constexpr std::string_view kVersionText = "0.3.1";
inline constexpr std::string_view kApplicationIdentifier = "com.velm.inkwarden";

// The page's content-security policy: the fixed directives, then the four connect-src sources of
// the bridge and of the local origin. The loopback test server passes its own origin here.
std::string contentSecurityPolicy(std::string_view localScheme = kLocalScheme,
                                  std::string_view localOrigin = kLocalOrigin);

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> preRelease;
  std::vector<std::string> buildMetadata;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH[-pre.release][+build.meta]"; for any other text, a failure that names the
// part that is wrong.
Result<SemanticVersion> parseSemanticVersion(std::string_view text);

enum class Theme { Light, Dark };

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
};

inline constexpr std::string_view kDefaultWindowTitle = "Untitled window";

// One window's settings. The member initialisers are the defaults that apply to a window record
// that sets nothing; sizes and positions are logical pixels.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // a path inside the local origin
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = std::string(kDefaultWindowTitle);
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnTop = false;
  bool skipTaskbar = false;
  std::optional<Theme> theme;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  bool incognito = false;
  bool zoomHotkeysEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<Color> backgroundColor;
  bool javascriptDisabled = false;
  std::optional<std::string> dataDirectory;
};

struct Identity {
  std::optional<std::string> productName;
  std::optional<std::string> version;
  std::string identifier;
  std::optional<std::string> mainBinaryName;
};

struct AppSettings {
  std::vector<WindowConfig> windows;
  bool withGlobalScriptInterface = false;
  std::optional<std::string> trayIcon;
};

// How bridge messages reach the host: straight from the page, with no isolating frame between.
enum class BridgePattern { Brownfield };

struct LocalFileProtocol {
  bool enable = false;
  std::vector<std::string> scope;
};

struct SecuritySettings {
  std::optional<std::string> contentSecurityPolicy;
  std::optional<std::string> developmentContentSecurityPolicy;
  bool freezePrototype = false;
  std::optional<std::vector<std::pair<std::string, std::string>>> additionalHeaders;
  LocalFileProtocol localFileProtocol;
  BridgePattern bridgePattern = BridgePattern::Brownfield;
  // Off: serving may add hashes and nonces to every directive of a page's policy.
  bool forbidPolicyAdditions = false;
};

struct BuildSettings {
  std::string frontendDist;  // relative to the host's folder
  std::optional<std::string> devUrl;
  std::optional<std::string> beforeDevCommand;
  std::optional<std::string> beforeBuildCommand;
};

enum class WebViewInstallMode { FrameworkDefault };

struct PackagingSettings {
  std::vector<std::string> icons;
  WebViewInstallMode webViewInstallMode = WebViewInstallMode::FrameworkDefault;
};

struct AppConfig {
  Identity identity;
  AppSettings app;
  SecuritySettings security;
  BuildSettings build;
  PackagingSettings packaging;
  std::map<std::string, std::string> services;  // per-service settings; none are configured
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string packageName;
};

// RGBA, four bytes a pixel, rows top-down.
struct WindowIcon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The resolved bridge permissions of window main; context/permissions.hpp defines it.
struct PermissionData;

struct ApplicationContext {
  AppConfig config;
  std::unique_ptr<AssetProvider> assets;
  std::optional<WindowIcon> defaultWindowIcon;       // none until the platform layer loads one
  std::optional<std::vector<std::uint8_t>> appIcon;  // none in this application
  PackageInfo package;
  BridgePattern bridgePattern = BridgePattern::Brownfield;
  std::shared_ptr<const PermissionData> permissions;      // the grant table every bridge request is checked against
  std::optional<std::vector<std::string>> globalScripts;  // none: the page carries its own bridge client
};

// Builds the whole context once, at start; takes ownership of the embedded table's descriptor.
ApplicationContext buildApplicationContext(const AssetTableDescriptor& assets);

}  // namespace velm
