#include "context/configuration.hpp"

#include <charconv>

#include "context/fatal_stop.hpp"
#include "context/permissions.hpp"
#include "context/text.hpp"

namespace velm {
namespace {

constexpr std::string_view kFixedPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "worker-src 'self' blob:; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'";

std::string text(std::string_view view) { return std::string(view); }

WindowConfig mainWindow() {
  WindowConfig window;
  window.label = "main";
  window.title = text(kProductName);
  window.width = 1360;
  window.height = 900;
  window.minWidth = 880;
  window.minHeight = 640;
  window.dragDropEnabled = false;  // the page handles dropped files itself, or not at all
  return window;
}

std::optional<std::uint64_t> parseNumber(std::string_view digits) {
  // A leading zero is allowed only for zero itself.
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool isIdentifierText(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    if (!isAsciiAlnum(c) && c != '-') return false;
  }
  return true;
}

std::optional<std::vector<std::string>> splitIdentifiers(std::string_view text, bool numericRule) {
  std::vector<std::string> ids;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view id = text.substr(0, dot);
    if (!isIdentifierText(id)) return std::nullopt;
    const bool numeric = id.find_first_not_of("0123456789") == std::string_view::npos;
    if (numericRule && numeric && id.size() > 1 && id.front() == '0') return std::nullopt;
    ids.emplace_back(id);
    if (dot == std::string_view::npos) return ids;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::string contentSecurityPolicy(std::string_view localScheme, std::string_view localOrigin) {
  // connect-src: the bridge and the local origin, each as a scheme source and as its origin. The
  // bridge script is injected into the page and its requests fall under the page's policy like
  // the page's own (seen with WebKitGTK 2.50.6), so the bridge must be named here.
  std::string policy(kFixedPolicy);
  for (const auto& [scheme, origin] : {std::pair{kBridgeScheme, kBridgeOrigin}, std::pair{localScheme, localOrigin}}) {
    policy.append(" ").append(scheme).append(": ").append(origin);
  }
  return policy;
}

std::optional<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion version;
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = splitIdentifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    version.buildMetadata = std::move(*build);
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = splitIdentifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    version.preRelease = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto number = parseNumber(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return version;
}

ApplicationContext buildApplicationContext(const AssetTableDescriptor& assets) {
  AppConfig config;
  config.identity.productName = text(kProductName);
  config.identity.version = text(kVersionText);
  config.identity.identifier = text(kApplicationIdentifier);

  config.app.windows.push_back(mainWindow());

  config.security.contentSecurityPolicy = contentSecurityPolicy();
  config.security.bridgePattern = BridgePattern::Brownfield;

  config.build.frontendDist = "../desktop-dist";
  config.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                            "icons/icon.ico"};

  ApplicationContext context;
  context.assets = std::make_unique<EmbeddedAssetProvider>(assets);
  // The default window icon is left to the platform layer, which knows where icons come from.

  const std::optional<SemanticVersion> version = parseSemanticVersion(kVersionText);
  if (!version) fatalStop("the built-in version text is not a semantic version");
  context.package.name = text(kProductName);
  context.package.version = *version;
  context.package.description = "Offline VELM PDF stamp editor";
  context.package.packageName = "velm-inkwarden";

  context.permissions = makeMainWindowPermissions();
  context.bridgePattern = BridgePattern::Brownfield;
  context.config = std::move(config);
  return context;
}

}  // namespace velm
