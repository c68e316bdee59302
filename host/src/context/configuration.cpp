/*
 * Builds the application context compiled into the program, along with the pieces it needs: the
 * page's content-security policy, a strict parser for semantic version text, and the main window's
 * settings. buildApplicationContext fills the configuration, wraps the given asset table in an
 * EmbeddedAssetProvider, parses the built-in version and attaches the main window's permissions.
 * The version parser strips build metadata first, then the pre-release part, then reads exactly
 * three decimal numbers.
 */
#include "context/configuration.hpp"

#include <algorithm>
#include <charconv>

#include "context/fatal_stop.hpp"
#include "context/permissions.hpp"
#include "context/text.hpp"

namespace velm {
namespace {

// connect-src must stay the last directive. contentSecurityPolicy appends its sources to the end
// of this text, so they join whichever directive comes last.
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

std::string quoted(std::string_view text) { return '"' + std::string(text) + '"'; }

// `part` names the number in the failure: "major", "minor" or "patch".
Result<std::uint64_t> parseNumber(std::string_view digits, std::string_view part) {
  const std::string name = "the " + std::string(part) + " number";
  if (digits.empty()) return Failure{name + " is empty"};
  if (digits.find_first_not_of("0123456789") != std::string_view::npos)
    return Failure{name + " " + quoted(digits) + " is not a number"};
  // A leading zero is allowed only for zero itself.
  if (digits.size() > 1 && digits.front() == '0') return Failure{name + " " + quoted(digits) + " has a leading zero"};
  std::uint64_t value = 0;
  // Every character is an ASCII digit by this point, so from_chars fails only on overflow. For
  // example, "18446744073709551616" is one past the largest uint64_t and is reported as too large.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size())
    return Failure{name + " " + quoted(digits) + " is too large"};
  return value;
}

bool isIdentifierText(std::string_view id) {
  for (char c : id) {
    if (!isAsciiAlnum(c) && c != '-') return false;
  }
  return true;
}

// `section` names the identifiers in the failure: "pre-release" or "build metadata"; numericRule
// refuses numeric identifiers with a leading zero.
Result<std::vector<std::string>> splitIdentifiers(std::string_view text, std::string_view section, bool numericRule) {
  const std::string name = "the " + std::string(section);
  if (text.empty()) return Failure{name + " is empty"};
  const std::string_view whole = text;
  std::vector<std::string> ids;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view id = text.substr(0, dot);
    // Catches a leading, trailing or doubled dot, as in "rc..1" or "rc.".
    if (id.empty()) return Failure{name + " " + quoted(whole) + " has an empty identifier"};
    if (!isIdentifierText(id))
      return Failure{name + " identifier " + quoted(id) + " has a character other than ASCII letters, digits and '-'"};
    const bool numeric = id.find_first_not_of("0123456789") == std::string_view::npos;
    // Only pre-release identifiers are held to this rule: "01" fails in "1.0.0-01" but passes in
    // "1.0.0+01".
    if (numericRule && numeric && id.size() > 1 && id.front() == '0')
      return Failure{name + " identifier " + quoted(id) + " is a number with a leading zero"};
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

Result<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion version;
  // Build metadata is cut off first, at the first '+', so a '-' inside it is not taken as the
  // start of the pre-release. For example, "1.0.0-rc.1+a-b" gives build metadata ["a-b"], then
  // pre-release ["rc", "1"].
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = splitIdentifiers(text.substr(plus + 1), "build metadata", false);
    if (!build) return build.failure();
    version.buildMetadata = std::move(*build);
    text = text.substr(0, plus);
  }
  // The first '-' of what is left starts the pre-release; later dashes stay inside its
  // identifiers, as in "1.0.0-alpha-beta".
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = splitIdentifiers(text.substr(dash + 1), "pre-release", true);
    if (!pre) return pre.failure();
    version.preRelease = std::move(*pre);
    text = text.substr(0, dash);
  }
  if (text.empty()) return Failure{"the version MAJOR.MINOR.PATCH is missing"};
  const auto numbers = std::count(text.begin(), text.end(), '.') + 1;
  if (numbers != 3)
    return Failure{"the version " + quoted(text) + " has " + std::to_string(numbers) + " numbers, not 3"};
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  constexpr std::string_view names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    const auto number = parseNumber(text.substr(0, dot), names[i]);
    if (!number) return number.failure();
    *parts[i] = *number;
    // On the third number, dot is npos and the whole rest is read; the count check above means
    // that rest holds no dot. "1..3" passes the count but fails as an empty minor number.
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
  // EmbeddedAssetProvider keeps its own copy of the descriptor, but the records the descriptor
  // points to must still outlive the context.
  context.assets = std::make_unique<EmbeddedAssetProvider>(assets);
  // The default window icon is left to the platform layer, which knows where icons come from.

  Result<SemanticVersion> version = parseSemanticVersion(kVersionText);
  // kVersionText is a compile-time constant, so this failure comes only from a malformed constant.
  // The parser's message is appended to say which part is wrong.
  if (!version) fatalStop("the built-in version text is not a semantic version: " + version.error());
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
