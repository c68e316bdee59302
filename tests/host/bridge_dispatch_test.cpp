/*
 * Tests the bridge dispatcher built with the main-window grant table, the core modules over a
 * fixed window and a recording fs module. The key is checked first: a wrong key gets no answer and
 * one note that names the command but no key. With the right key, a request passes the grant,
 * window and origin checks, then module and operation lookup, and each refusal is answered with
 * its own text. A module's exception becomes an error answer, and JSON nested too deep is refused
 * before any module runs.
 */
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "context/permissions.hpp"
#include "host/bridge_dispatch.hpp"
#include "host/core_modules.hpp"

namespace {

// The dispatcher's run key; the wrong keys below differ from it by the case of one letter, by one
// missing character, or entirely.
constexpr const char* kKey = "rEaLkEy0123456789abc";

// A window that stays as described, so the window module's answers can be checked exactly.
class FixedWindows final : public velm::WindowInspector {
public:
  // Only label main exists; any other label gives nullopt, which the window module answers as an
  // unknown window.
  std::optional<velm::WindowFacts> facts(std::string_view label) override {
    if (label != "main") return std::nullopt;
    // These values come back as the title, width, height, scale factor and maximized flag in
    // AnswersTheServedQueries.
    return velm::WindowFacts{"VELM Inkwarden", 2720, 1800, 2, false};
  }
};

// A module that records what reached it and fails on request.
class RecordingModule final : public velm::BridgeModule {
public:
  // Named fs, so it receives the plugin:fs commands sent below.
  std::string_view name() const override { return "fs"; }
  std::optional<velm::BridgeAnswer> call(std::string_view operation, const velm::BridgeRequest&) override {
    ++calls;
    // Throws to show that the dispatcher turns a module's exception into an error answer that
    // carries its message.
    if (operation == "write_file") throw std::runtime_error("forbidden path: /etc/passwd");
    if (operation == "open") return velm::BridgeAnswer{true, "null"};
    // nullopt means the module has no such operation, which the dispatcher answers as "Command
    // <operation> not found".
    return std::nullopt;
  }
  // Counts every call that reached the module, whatever its outcome; tests expect 0 whenever a
  // request is refused before any module runs.
  std::atomic<int> calls{0};
};

struct Dispatch : ::testing::Test {
  // Members initialise in declaration order (fs, dispatcher, notes), so all of them exist by the
  // time the body registers fs and installs the note callback that appends to notes.
  Dispatch() : dispatcher(kKey, velm::mainWindowGrantTable()) {
    for (auto& module :
         velm::makeCoreModules({"VELM Inkwarden", "0.3.1", "com.velm.inkwarden"}, std::make_shared<FixedWindows>()))
      dispatcher.registerModule(std::move(module));
    dispatcher.registerModule(fs);
    dispatcher.setMismatchNote([this](std::string_view text) { notes.emplace_back(text); });
  }

  // Sends one JSON request from window main's page on the local origin; each argument overrides
  // one of those defaults to reach a given refusal step, while the web-view label is always main.
  std::optional<velm::BridgeAnswer> send(std::string command, std::string body = "{}", std::string key = kKey,
                                         std::string window = "main",
                                         std::string page = "velm://localhost/index.html") {
    velm::BridgeRequest request;
    request.command = std::move(command);
    request.key = std::move(key);
    request.sender = {std::move(window), "main", std::move(page)};
    request.contentType = "application/json";
    request.body.assign(body.begin(), body.end());
    return dispatcher.dispatch(request);
  }

  std::shared_ptr<RecordingModule> fs = std::make_shared<RecordingModule>();
  velm::BridgeDispatcher dispatcher;
  std::vector<std::string> notes;
};

// scale_factor is answered as 2.0 although the facts hold the integer 2, and the inner size's
// members come back in name order, so the JSON texts must match exactly.
TEST_F(Dispatch, AnswersTheServedQueries) {
  const struct {
    const char* command;
    const char* body;
    const char* json;
  } cases[] = {
      {"plugin:app|name", "{}", R"("VELM Inkwarden")"},
      {"plugin:app|version", "{}", R"("0.3.1")"},
      {"plugin:app|identifier", "{}", R"("com.velm.inkwarden")"},
      {"plugin:window|title", "{}", R"("VELM Inkwarden")"},
      {"plugin:window|inner_size", "{}", R"({"height":1800,"width":2720})"},
      {"plugin:window|scale_factor", "{}", "2.0"},
      {"plugin:window|is_maximized", R"({"label":"main"})", "false"},
  };
  for (const auto& c : cases) {
    const auto answer = send(c.command, c.body);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_TRUE(answer->ok) << c.command;
    EXPECT_EQ(answer->json, c.json) << c.command;
  }
}

TEST_F(Dispatch, RefusesWithTheTextForEachStep) {
  const struct {
    const char* command;
    const char* window;
    const char* page;
    const char* text;
  } cases[] = {
      // Application operations: none exist; a local page learns that without a table lookup.
      {"saveDialog", "main", "velm://localhost/index.html", "Command saveDialog not found"},
      {"saveDialog", "main", "https://example.com/", "Command saveDialog not allowed by ACL"},
      // Not granted, misspelt, or granted only to another window or origin.
      {"plugin:window|set_title", "main", "velm://localhost/index.html",
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:window|titel", "main", "velm://localhost/index.html", "Command plugin:window|titel not allowed by ACL"},
      {"plugin:app|name", "other", "velm://localhost/index.html", "Command plugin:app|name not allowed by ACL"},
      {"plugin:app|name", "main", "velm://localhost.evil/index.html", "Command plugin:app|name not allowed by ACL"},
      // Granted, but no such module is registered, or the module has no such operation.
      {"plugin:tray|new", "main", "velm://localhost/index.html", "plugin tray not found"},
      {"plugin:app|bundle_type", "main", "velm://localhost/index.html", "Command bundle_type not found"},
      {"plugin:fs|write", "main", "velm://localhost/index.html", "Command write not found"},
  };
  // Every refusal is still an answer, with ok false and its text as a JSON string, and a right key
  // never writes a note.
  for (const auto& c : cases) {
    const auto answer = send(c.command, "{}", kKey, c.window, c.page);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->ok) << c.command;
    EXPECT_EQ(nlohmann::json::parse(answer->json), c.text) << c.command << " from " << c.page;
  }
  EXPECT_TRUE(notes.empty());
}

TEST_F(Dispatch, AModuleFailureIsAnsweredAsItsText) {
  // The thrown message becomes the answer as a JSON string; the second call shows that the same
  // module still answers normally afterwards.
  const auto answer = send("plugin:fs|write_file", "[1]");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->json, R"("forbidden path: /etc/passwd")");
  EXPECT_EQ(send("plugin:fs|open")->json, "null");
}

TEST_F(Dispatch, AWrongKeyRunsNothingAnswersNothingAndNamesNoKey) {
  // Four wrong keys times two commands give the eight notes counted below.
  for (const char* wrong : {"", "rEaLkEy0123456789abC", "rEaLkEy0123456789ab", "anything at all here"}) {
    EXPECT_FALSE(send("plugin:fs|open", "{}", wrong)) << wrong;
    // Even an operation that would be refused is not answered.
    EXPECT_FALSE(send("plugin:window|set_title", "{}", wrong)) << wrong;
  }
  EXPECT_EQ(fs->calls, 0);
  ASSERT_EQ(notes.size(), 8u);
  for (const auto& note : notes) {
    // Each note is checked for the real key and for pieces of the wrong ones, so a note writes out
    // neither.
    EXPECT_EQ(note.find(kKey), std::string::npos) << note;
    EXPECT_EQ(note.find("rEaLkEy"), std::string::npos) << note;
    EXPECT_EQ(note.find("anything"), std::string::npos) << note;
  }
  // The first note names the command of the first attempt instead of any key.
  EXPECT_NE(notes.front().find("plugin:fs|open"), std::string::npos);
}

TEST_F(Dispatch, ABodyThatCouldNotBeReadRunsNothing) {
  velm::BridgeRequest request{"plugin:fs|write_file",
                              kKey,
                              {"main", "main", "velm://localhost/index.html"},
                              {},
                              "application/octet-stream",
                              {1, 2},
                              nullptr};
  // refuse() answers without running the request but still checks the key: with the right key the
  // reason comes back as an error string, and a wrong key gets no answer and one note.
  const auto answer = dispatcher.refuse(request, "failed to read the request body: connection closed");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, R"("failed to read the request body: connection closed")");
  request.key = "wrong";
  EXPECT_FALSE(dispatcher.refuse(request, "failed to read the request body: connection closed"));
  EXPECT_EQ(fs->calls, 0);
  EXPECT_EQ(notes.size(), 1u);
}

TEST_F(Dispatch, JsonNestedDeeperThanTheBridgeSendsIsMalformed) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Nesting too deep gets one fixed error, whether the whole body, a member of an object body, or
  // a byte-list body for fs is deep.
  EXPECT_EQ(send("plugin:app|name", deep)->json, "\"malformed bridge message\"");
  EXPECT_EQ(send("plugin:window|title", R"({"label":)" + deep + "}")->json, "\"malformed bridge message\"");
  EXPECT_EQ(send("plugin:fs|write_file", deep)->json, "\"malformed bridge message\"");
  EXPECT_EQ(fs->calls, 0);
  // The key still comes first: a wrong one gets no answer, deep or not.
  EXPECT_EQ(send("plugin:app|name", deep, "wRoNgKeY0123456789ab"), std::nullopt);
  // A normal request afterwards is still answered, so the refusals leave the dispatcher usable.
  EXPECT_EQ(send("plugin:app|name")->json, "\"VELM Inkwarden\"");
}

TEST(WindowModule, AnUnknownWindowIsAnError) {
  // A dispatcher of its own with empty app details, since only the window module's lookup of
  // another label is under test.
  velm::BridgeDispatcher dispatcher(kKey, velm::mainWindowGrantTable());
  for (auto& module : velm::makeCoreModules({}, std::make_shared<FixedWindows>()))
    dispatcher.registerModule(std::move(module));
  // The body's label names the window asked about, apart from the sender's own window main.
  velm::BridgeRequest request{
      "plugin:window|title", kKey, {"main", "main", "velm://localhost/"}, {}, "application/json", {}, nullptr};
  const std::string body = R"({"label":"second"})";
  request.body.assign(body.begin(), body.end());
  const auto answer = dispatcher.dispatch(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, R"("window not found: second")");
}

}  // namespace
