/*
 * Resolves a fixed list of module operations into the grant table of window main, and checks
 * requests against a grant table. Each listed operation becomes the key
 * "plugin:<module>|<operation>" with one entry for window label "main" on the local origin; the
 * table is built once. A PermissionCheck owns a copy of a table, the run key and an optional
 * exempt operation, reads the table under a shared lock, and walks key, application operation,
 * denials and grants in that order.
 */
#include "context/permissions.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "context/configuration.hpp"
#include "context/text.hpp"

namespace velm {
namespace {

struct GrantedModule {
  std::string_view module;
  std::vector<std::string_view> operations;
};

// The grant of `main-window`: the core default set, the dialog's save and the file write. Each
// operation below is admitted to window main on the local origin, without a scope; nothing is
// denied and the application's own operations are not looked up here.
const std::array<GrantedModule, 11>& grantedOperations() {
  static const std::array<GrantedModule, 11> modules{{
      {"app",
       {"framework_version", "bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version"}},
      {"dialog", {"save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"open", "write", "write_file"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                  "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                  "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                  "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                  "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                  "scale_factor",       "scene_identifier",   "theme",           "title"}},
  }};
  return modules;
}

// Each operation gets one entry: no scope, no web-view patterns, window pattern "main" and a local
// origin; "fs" with "write" becomes "plugin:fs|write".
GrantTable buildMainWindowGrantTable() {
  GrantTable table;
  for (const auto& granted : grantedOperations()) {
    for (auto operation : granted.operations) {
      GrantEntry entry;
      entry.windowPatterns = {"main"};
      entry.origin = GrantOrigin{true, {}};
      std::string name = "plugin:";
      name.append(granted.module).append("|").append(operation);
      table.allowed[std::move(name)].push_back(std::move(entry));
    }
  }
  return table;
}

// A local grant matches only local pages; a remote one needs a non-local page whose whole URL fits
// its glob, so even "*" never admits a local page.
bool originMatches(const GrantOrigin& origin, bool local, std::string_view pageUrl) {
  if (origin.local) return local;
  return !local && globMatches(origin.urlPattern, pageUrl);
}

bool anyMatches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (globMatches(pattern, label)) return true;
  }
  return false;
}

}  // namespace

// Function-local static: built on the first call and initialised once even across threads.
const GrantTable& mainWindowGrantTable() {
  static const GrantTable table = buildMainWindowGrantTable();
  return table;
}

std::shared_ptr<const PermissionData> makeMainWindowPermissions() {
  return std::make_shared<const PermissionData>(PermissionData{mainWindowGrantTable()});
}

// Trace of "a*c" over "abbc": 'a' matches; the star records p 1 and t 1; 'c' fails against each
// 'b', each failure retrying with the star taking one more character; 'c' then matches the last
// byte and both ends are reached together.
bool globMatches(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point for the last '*'.
  std::size_t p = 0, t = 0;
  std::size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      char want = pattern[p];
      std::size_t width = 1;
      bool literal = false;
      // A backslash at the pattern's end has nothing to escape and is compared as itself.
      if (want == '\\' && p + 1 < pattern.size()) {
        want = pattern[p + 1];
        width = 2;
        literal = true;
      }
      if ((!literal && want == '?') || want == text[t]) {
        p += width;
        ++t;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    // Only the most recent star is retried, absorbing one more text character each time.
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool isLocalPageUrl(std::string_view url) {
  const std::string_view origin = kLocalOrigin;
  // Exact, case-sensitive prefix; the origin followed by ":8080" or more host letters is not
  // local, only when followed by nothing, '/', '?' or '#'.
  if (url.substr(0, origin.size()) != origin) return false;
  if (url.size() == origin.size()) return true;
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// Splits at the first '|': "plugin:a|b|c" gives module "a" and operation "b|c". The views point
// into command and live no longer than it.
std::optional<ModuleOperation> splitCommand(std::string_view command) {
  constexpr std::string_view prefix = "plugin:";
  if (command.substr(0, prefix.size()) != prefix) return std::nullopt;
  const auto rest = command.substr(prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return ModuleOperation{rest.substr(0, bar), rest.substr(bar + 1)};
}

std::string notAllowedText(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}
std::string moduleNotFoundText(std::string_view module) { return "plugin " + std::string(module) + " not found"; }
std::string operationNotFoundText(std::string_view operation) {
  return "Command " + std::string(operation) + " not found";
}
std::string applicationNotFoundText(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

PermissionCheck::PermissionCheck(GrantTable table, std::string runKey, std::string grantExempt)
    : table_(std::move(table)), runKey_(std::move(runKey)), grantExempt_(std::move(grantExempt)) {}

bool PermissionCheck::keyMatches(std::string_view key) const { return constantTimeEqual(key, runKey_); }

AccessDecision PermissionCheck::check(const AccessRequest& request) const {
  AccessDecision decision;
  const auto refuse = [&decision](std::string text) {
    decision.outcome = AccessDecision::Outcome::refused;
    decision.error = std::move(text);
    return decision;
  };

  // Where the page comes from, as the host knows it.
  const bool local = isLocalPageUrl(request.pageUrl);

  // The per-run key.
  if (!constantTimeEqual(request.key, runKey_)) {
    // A wrong key gets no error text, since nothing is answered; it is tested before the lock is
    // taken.
    decision.outcome = AccessDecision::Outcome::wrongKey;
    return decision;
  }

  std::shared_lock reading(lock_);

  // Operations of the application itself: it has none, so a local page learns that directly.
  const auto split = splitCommand(request.command);
  // A non-plugin command from a local page is refused as not found at once unless the table asks
  // for application operations to be checked; a remote page goes on through the tables.
  if (!split && local && !table_.checkApplicationOperations) {
    return refuse(applicationNotFoundText(request.command));
  }

  // Denials win over grants.
  if (const auto denied = table_.denied.find(request.command); denied != table_.denied.end()) {
    // Any denial whose origin fits refuses, whatever the window or web-view labels; those patterns
    // are not read here.
    for (const auto& entry : denied->second) {
      if (originMatches(entry.origin, local, request.pageUrl)) {
        return refuse(notAllowedText(request.command));
      }
    }
  }

  // Grants, by web-view or window label.
  if (const auto allowed = table_.allowed.find(request.command); allowed != table_.allowed.end()) {
    for (const auto& entry : allowed->second) {
      if (!originMatches(entry.origin, local, request.pageUrl)) continue;
      // A web-view or a window pattern suffices; every fitting entry is kept, not just the first.
      if (anyMatches(entry.webviewPatterns, request.webviewLabel) ||
          anyMatches(entry.windowPatterns, request.windowLabel)) {
        decision.entries.push_back(entry);
      }
    }
  }
  // The exempt operation skips the grant requirement but not the denials above; an empty exempt
  // text exempts nothing.
  const bool exempt = split && !grantExempt_.empty() && request.command == grantExempt_;
  if (decision.entries.empty() && !exempt) return refuse(notAllowedText(request.command));
  // A non-plugin command that some grant admitted is still refused, as not found.
  if (!split) return refuse(applicationNotFoundText(request.command));

  decision.outcome = AccessDecision::Outcome::admitted;
  // Copied into strings because split only views the caller's command text.
  decision.module = std::string(split->module);
  decision.operation = std::string(split->operation);
  return decision;
}

}  // namespace velm
