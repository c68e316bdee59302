#pragma once

// The permission set `main-window` of window main, resolved into its grant table, and the check
// that every bridge request passes before its module sees it.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

struct GrantOrigin {
  bool local = true;
  std::string urlPattern;  // remote origins only: glob over the page's whole URL
};

struct GrantEntry {
  std::optional<std::size_t> scope;          // index into GrantTable::operationScopes
  std::vector<std::string> windowPatterns;   // globs over the whole window label
  std::vector<std::string> webviewPatterns;  // globs over the whole web-view label
  GrantOrigin origin;
};

struct ResolvedScope {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

struct GrantTable {
  // Keyed by the full operation name as the bridge sends it, "plugin:<module>|<operation>".
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
  std::map<std::size_t, ResolvedScope> operationScopes;
  std::map<std::string, ResolvedScope, std::less<>> moduleScopes;
  bool checkApplicationOperations = false;
};

// The 96 operations granted to window main on the local origin.
const GrantTable& mainWindowGrantTable();

// What the application context carries of the permissions: the resolved table alone, since the
// check never reads the modules' permission manifests.
struct PermissionData {
  GrantTable grants;
};
std::shared_ptr<const PermissionData> makeMainWindowPermissions();

// Whole-text glob: '*' any run of characters, '?' one character, '\' takes the next literally.
bool globMatches(std::string_view pattern, std::string_view text);

// A page belongs to the local origin when its URL is velm://localhost, optionally followed by a
// path, query or fragment.
bool isLocalPageUrl(std::string_view url);

// "plugin:<module>|<operation>" split apart; nullopt for an application operation.
struct ModuleOperation {
  std::string_view module;
  std::string_view operation;
};
std::optional<ModuleOperation> splitCommand(std::string_view command);

// Refusal texts the page receives as plain strings.
std::string notAllowedText(std::string_view command);
std::string moduleNotFoundText(std::string_view module);
std::string operationNotFoundText(std::string_view operation);
std::string applicationNotFoundText(std::string_view command);

// What the host itself knows of a request: never anything that the page can set.
struct AccessRequest {
  std::string_view command;
  std::string_view key;
  std::string_view windowLabel;
  std::string_view webviewLabel;
  std::string_view pageUrl;
};

struct AccessDecision {
  enum class Outcome {
    admitted,  // hand it to `module` with `operation`
    wrongKey,  // run nothing and answer nothing
    refused,   // answer `error` as the error value
  };
  Outcome outcome = Outcome::refused;
  std::string error;
  std::vector<GrantEntry> entries;  // the admitting entries, in table order
  std::string module;
  std::string operation;
};

// Steps one to five of the check (origin class, key, application operation, denied table,
// allowed table). Dispatch to the module is the caller's; `operationNotFoundText` and
// `moduleNotFoundText` give its refusals.
class PermissionCheck {
public:
  // `grantExempt`: the bridge's own channel-data operation, which needs no grant of its own.
  PermissionCheck(GrantTable table, std::string runKey, std::string grantExempt = {});

  AccessDecision check(const AccessRequest& request) const;
  // Step two alone, for a transport that must know before it reads the rest of a request.
  bool keyMatches(std::string_view key) const;

private:
  mutable std::shared_mutex lock_;  // read side per check; the table never changes after start
  GrantTable table_;
  std::string runKey_;
  std::string grantExempt_;
};

}  // namespace velm
