// Every bridge request through the real dispatcher, modules and grant table: what the page is
// told for each kind of request.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>

#include "context/configuration.hpp"
#include "context/permissions.hpp"
#include "host/bridge_dispatch.hpp"
#include "host/core_modules.hpp"
#include "host/services/dialog_module.hpp"
#include "host/services/fs_module.hpp"

namespace velm {
namespace {

// The dispatcher's key. The wrong-key test shows that a request carrying any other key is dropped
// without an answer.
constexpr const char* kKey = "0123456789abcdefghij";
// The local page URL, which every entry of window main's grant requires.
constexpr const char* kPage = "velm://localhost/index.html";

// A save dialog that answers at once with no path and counts how often it was presented, so tests
// can tell whether a request reached it.
class CancellingDialog final : public SaveDialogPresenter {
public:
  void present(const std::string&, const SaveDialogOptions&, Answered answered) override {
    ++shown;
    answered(std::nullopt);
  }
  std::atomic<int> shown{0};
};

// A window inspector that knows only the label main; any other label gets nullopt.
class OneWindow final : public WindowInspector {
public:
  std::optional<WindowFacts> facts(std::string_view label) override {
    if (label != "main") return std::nullopt;
    return WindowFacts{"VELM Inkwarden", 1360, 900, 1.0, false};
  }
};

struct Host {
  // Built on the real grant for window main, then given the core, channel, fs and dialog modules.
  // The dialog module shares the fs module's allow-list, so a path the dialog returns would become
  // writable.
  Host() : dispatcher(kKey, mainWindowGrantTable()) {
    for (auto& module :
         makeCoreModules({"VELM Inkwarden", "0.3.1", "com.velm.inkwarden"}, std::make_shared<OneWindow>())) {
      dispatcher.registerModule(module);
    }
    dispatcher.registerModule(makeChannelModule());
    auto fs = std::make_shared<FsModule>();
    dispatcher.registerModule(fs);
    dispatcher.registerModule(std::make_shared<DialogModule>(dialog, fs->allowedPaths()));
  }

  // By default the request comes from window main's local page with the right key. Every request
  // carries the same JSON body holding save options.
  std::optional<BridgeAnswer> send(std::string command, std::string window = "main", std::string url = kPage,
                                   std::string key = kKey) {
    BridgeRequest request;
    request.command = std::move(command);
    request.key = std::move(key);
    // Window label, webview label (always main here), then the page URL.
    request.sender = {std::move(window), "main", std::move(url)};
    request.contentType = "application/json";
    const std::string body = R"({"options":{"title":"Save stamped PDF"}})";
    request.body.assign(body.begin(), body.end());
    return dispatcher.dispatch(request);
  }

  std::shared_ptr<CancellingDialog> dialog = std::make_shared<CancellingDialog>();
  BridgeDispatcher dispatcher;
};

// A failed answer carries its error as a JSON string; the parse throws, and so fails the test, if
// it is anything else.
std::string errorText(const BridgeAnswer& answer) {
  EXPECT_FALSE(answer.ok) << answer.json;
  return nlohmann::json::parse(answer.json).get<std::string>();
}

TEST(RequestCheck, AnswersEachKindOfRequestFromWindowMain) {
  struct Case {
    const char* command;
    bool ok;
    const char* text;
  };
  // One host serves every case, so the dialog count at the end adds up across all of them.
  // write_file fails on its own missing path header, which proves it passed the grant.
  const Case cases[] = {
      // The two operations the page uses reach their services.
      {"plugin:dialog|save", true, nullptr},
      {"plugin:fs|write_file", false, "missing file path"},
      // Granted window and app queries run.
      {"plugin:window|title", true, nullptr},
      {"plugin:app|version", true, nullptr},
      // Not in the grant, whether or not some module knows them.
      {"plugin:dialog|message", false, "Command plugin:dialog|message not allowed by ACL"},
      {"plugin:dialog|open", false, "Command plugin:dialog|open not allowed by ACL"},
      {"plugin:window|set_title", false, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:window|titel", false, "Command plugin:window|titel not allowed by ACL"},
      {"plugin:fs|read_file", false, "Command plugin:fs|read_file not allowed by ACL"},
      {"plugin:nothing|here", false, "Command plugin:nothing|here not allowed by ACL"},
      // Granted, but no module of that name is registered.
      {"plugin:tray|set_title", false, "plugin tray not found"},
      // Granted, but the module does not serve it.
      {"plugin:fs|open", false, "Command open not found"},
      {"plugin:path|resolve_directory", false, "Command resolve_directory not found"},
      // The bridge's channel-data operation needs no grant; no channel is ever opened.
      {"plugin:channel|fetch", false, "Command fetch not found"},
      // The application has no operations of its own.
      {"stamp", false, "Command stamp not found"},
  };
  // Shared by all cases; the final count depends on it.
  Host host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto answer = host.send(c.command);
    // With the right key every request gets an answer, even when that answer is a refusal.
    ASSERT_TRUE(answer);
    if (c.ok) {
      EXPECT_TRUE(answer->ok) << answer->json;
    } else {
      EXPECT_EQ(errorText(*answer), c.text);
    }
  }
  // Only plugin:dialog|save reaches the dialog; no refused or failing case shows it.
  EXPECT_EQ(host.dialog->shown, 1);
}

TEST(RequestCheck, RefusesOtherWindowsAndOrigins) {
  struct Case {
    const char* window;
    const char* url;
  };
  // The window label must match main in full, and only the local origin passes. A lookalike host
  // and about:blank are refused like any remote page.
  const Case senders[] = {
      {"second", kPage},
      {"mainx", kPage},
      {"main", "https://example.com/index.html"},
      {"main", "velm://localhost.example/index.html"},
      {"main", "about:blank"},
  };
  Host host;
  for (const auto& sender : senders) {
    for (const char* command : {"plugin:dialog|save", "plugin:fs|write_file", "plugin:window|title"}) {
      SCOPED_TRACE(std::string(sender.window) + " " + sender.url + " " + command);
      const auto answer = host.send(command, sender.window, sender.url);
      ASSERT_TRUE(answer);
      EXPECT_EQ(errorText(*answer), std::string("Command ") + command + " not allowed by ACL");
    }
  }
  // From a remote page even an application operation is checked against the table.
  const auto app = host.send("stamp", "main", "https://example.com/");
  ASSERT_TRUE(app);
  EXPECT_EQ(errorText(*app), "Command stamp not allowed by ACL");
  // No refusal ever reaches the dialog.
  EXPECT_EQ(host.dialog->shown, 0);
}

TEST(RequestCheck, WrongKeyRunsNothingAndAnswersNothing) {
  Host host;
  std::string notes;
  host.dispatcher.setMismatchNote([&](std::string_view note) { notes += note; });
  // The key sent empty, with one letter's case changed, and with one extra character: each must be
  // dropped.
  for (const char* key : {"", "0123456789abcdefghiJ", "0123456789abcdefghij0"}) {
    // nullopt means nothing at all goes back to the page.
    EXPECT_FALSE(host.send("plugin:dialog|save", "main", kPage, key)) << key;
  }
  EXPECT_EQ(host.dialog->shown, 0);
  EXPECT_FALSE(notes.empty());
  // The mismatch note may not contain the real key, nor the wrong key that was sent.
  EXPECT_EQ(notes.find(kKey), std::string::npos);
  EXPECT_EQ(notes.find("0123456789abcdefghiJ"), std::string::npos);
}

TEST(RequestCheck, DeniedEntriesWinAndRemoteEntriesMatchTheirUrlPattern) {
  GrantTable table;
  // Fields in order: no scope, window patterns, webview patterns, then an origin that is either
  // local or a URL glob for remote pages.
  GrantEntry local{std::nullopt, {"main"}, {}, {true, {}}};
  GrantEntry remote{std::nullopt, {"main"}, {}, {false, "https://*.example/*"}};
  table.allowed["plugin:x|a"] = {local, remote};
  table.allowed["plugin:x|b"] = {local};
  // x|b is both allowed and denied; the denial wins.
  table.denied["plugin:x|b"] = {local};
  // No window patterns, only a webview pattern, so here the webview label must match view-*.
  table.allowed["plugin:x|c"] = {GrantEntry{std::nullopt, {}, {"view-*"}, {true, {}}}};
  const PermissionCheck check(table, kKey);
  const auto decide = [&](const char* command, const char* url, const char* webview = "main") {
    // Request fields: command, key, window label, webview label, URL.
    return check.check({command, kKey, "main", webview, url});
  };
  using Outcome = AccessDecision::Outcome;
  EXPECT_EQ(decide("plugin:x|a", kPage).outcome, Outcome::admitted);
  // Only the local entry fits the local page, so the decision lists just that one entry.
  EXPECT_EQ(decide("plugin:x|a", kPage).entries.size(), 1u);
  EXPECT_EQ(decide("plugin:x|a", "https://a.example/p").outcome, Outcome::admitted);
  EXPECT_EQ(decide("plugin:x|a", "https://a.other/p").outcome, Outcome::refused);
  EXPECT_EQ(decide("plugin:x|b", kPage).error, "Command plugin:x|b not allowed by ACL");
  EXPECT_EQ(decide("plugin:x|c", kPage, "view-1").outcome, Outcome::admitted);
  EXPECT_EQ(decide("plugin:x|c", kPage, "other").outcome, Outcome::refused);
  const auto admitted = decide("plugin:x|a", kPage);
  // An admitted decision also carries the command split into its module and operation.
  EXPECT_EQ(admitted.module, "x");
  EXPECT_EQ(admitted.operation, "a");
}

}  // namespace
}  // namespace velm
