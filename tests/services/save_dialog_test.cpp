// The save request without a display: arguments, where the dialog opens, the appended extension,
// and the path joining the allow-list before the answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/services/dialog_module.hpp"
#include "host/services/file_write.hpp"
#include "host/services/save_dialog_options.hpp"
#include "outcome.hpp"
#include "temp_folder.hpp"

namespace velm {
namespace {

TEST(SaveDialogArguments, ReadsThePagesOptions) {
  const auto options = parseSaveDialogPayload(
      R"({"options":{"title":"Save stamped PDF","defaultPath":"scan.pdf",
          "filters":[{"name":"PDF document","extensions":["pdf"]},{"name":"All","extensions":["*"]}],
          "canCreateDirectories":true,"unknown":1}})");
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->title, "Save stamped PDF");
  EXPECT_EQ(options->defaultPath, "scan.pdf");
  ASSERT_EQ(options->filters.size(), 2u);
  EXPECT_EQ(options->filters[0].name, "PDF document");
  EXPECT_EQ(options->filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_EQ(options->filters[1].name, "All");
  EXPECT_EQ(options->canCreateDirectories, true);
  EXPECT_EQ(defaultExtension(*options), "pdf");

  const auto bare = parseSaveDialogPayload(R"({"options":{}})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->title);
  EXPECT_TRUE(bare->filters.empty());
  EXPECT_FALSE(defaultExtension(*bare));
}

TEST(SaveDialogArguments, RefusesMalformedOptionsWithTheInvalidArgumentsText) {
  struct Case {
    std::string payload;
    const char* reason;
  };
  const Case cases[] = {
      {R"({})", "command save missing required key options"},
      {R"({"title":"x"})", "command save missing required key options"},
      {R"({"options":"x"})", "type must be object, but is string"},
      {R"({"options":{"title":5}})", "type must be string, but is number"},
      {R"({"options":{"filters":{}}})", "type must be array"},
      {R"({"options":{"filters":[{"extensions":["pdf"]}]}})", "key 'name' not found"},
      {R"({"options":{"filters":[{"name":"PDF"}]}})", "key 'extensions' not found"},
      {R"({"options":{"filters":[{"name":"PDF","extensions":[1]}]}})", "type must be string"},
      {R"(not json)", "parse error"},
      {"{\"options\":{\"filters\":" + std::string(100000, '[') + std::string(100000, ']') + "}}",
       "malformed bridge message"},
      {"{\"options\":{\"filters\":[{\"name\":\"PDF\",\"extensions\":" + std::string(100000, '[') +
           std::string(100000, ']') + "}]}}",
       "malformed bridge message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.substr(0, 80));
    const auto refused = parseSaveDialogPayload(c.payload);
    ASSERT_FALSE(refused);
    const std::string& error = refused.error();
    EXPECT_EQ(error.rfind("invalid args `options` for command `save`: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(SaveDialogLocation, OpensInTheNamedFolderAndProposesTheName) {
  TempFolder folder;
  const std::string existingFolder = folder.path().string();
  struct Case {
    std::optional<std::string> defaultPath;
    std::optional<std::string> folder, name;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"scan.pdf", std::nullopt, "scan.pdf"},
      {existingFolder, existingFolder, std::nullopt},
      {existingFolder + "/scan.pdf", existingFolder, "scan.pdf"},
      {"/no/such/folder/scan.pdf", "/no/such/folder", "scan.pdf"},
      {"/scan.pdf", std::nullopt, "scan.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defaultPath.value_or("(none)"));
    const auto location = saveDialogLocation(c.defaultPath);
    EXPECT_EQ(location.folder, c.folder);
    EXPECT_EQ(location.fileName, c.name);
  }
}

TEST(SaveDialogExtension, AppendsTheDefaultExtensionOnlyToANameWithoutOne) {
  struct Case {
    const char* typed;
    const char* chosen;
  };
  const Case cases[] = {
      {"/home/u/report", "/home/u/report.pdf"},     {"/home/u/report.pdf", "/home/u/report.pdf"},
      {"/home/u/report.PDF", "/home/u/report.PDF"}, {"/home/u/report.txt", "/home/u/report.txt"},
      {"/home/u.v/report", "/home/u.v/report.pdf"}, {"/home/u/.hidden", "/home/u/.hidden.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(withDefaultExtension(c.typed, "pdf"), c.chosen) << c.typed;
  EXPECT_EQ(withDefaultExtension("/home/u/report", std::nullopt), "/home/u/report");
}

// The user's answer, chosen by the test; the native dialog itself is tested under Xvfb.
class ScriptedDialog final : public SaveDialogPresenter {
public:
  explicit ScriptedDialog(std::optional<std::string> answer) : answer_(std::move(answer)) {}
  void present(const std::string& windowLabel, const SaveDialogOptions& options, Answered answered) override {
    owner = windowLabel;
    seen = options;
    answered(answer_);
  }
  std::string owner;
  SaveDialogOptions seen;

private:
  std::optional<std::string> answer_;
};

BridgeRequest saveRequest(std::string_view payload) {
  BridgeRequest request;
  request.command = "plugin:dialog|save";
  request.sender = {"main", "main", "velm://localhost/index.html"};
  request.contentType = "application/json";
  request.body.assign(payload.begin(), payload.end());
  return request;
}

BridgeRequest writeRequest(const std::string& path) {
  BridgeRequest request;
  request.headers = {{"path", path}, {"options", "undefined"}};
  request.contentType = "application/octet-stream";
  request.body = {'p', 'd', 'f'};
  return request;
}

constexpr const char* kPagePayload =
    R"({"options":{"title":"Save stamped PDF","defaultPath":"scan.pdf","filters":[{"name":"PDF document","extensions":["pdf"]}]}})";

TEST(DialogService, AChosenPathAndOnlyThatPathBecomesWritable) {
  TempFolder folder;
  const std::string chosen = folder.file("stamped.pdf");
  auto presenter = std::make_shared<ScriptedDialog>(chosen);
  auto allowed = std::make_shared<AllowedPaths>();
  DialogModule dialog(presenter, allowed);

  EXPECT_EQ(outcome(writeFileRequest(writeRequest(chosen), *allowed)), "forbidden path: " + chosen);
  const auto answer = dialog.call("save", saveRequest(kPagePayload));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(nlohmann::json::parse(answer->json), chosen);
  EXPECT_EQ(presenter->owner, "main");
  EXPECT_EQ(presenter->seen.title, "Save stamped PDF");

  EXPECT_EQ(outcome(writeFileRequest(writeRequest(chosen), *allowed)), "ok");
  EXPECT_EQ(readText(chosen), "pdf");
  const std::string other = folder.file("other.pdf");
  EXPECT_EQ(outcome(writeFileRequest(writeRequest(other), *allowed)), "forbidden path: " + other);
  EXPECT_EQ(folder.names(), std::set<std::string>{"stamped.pdf"});
}

TEST(DialogService, AChosenNameWithWildcardCharactersAllowsOnlyItself) {
  TempFolder folder;
  // A name that every system allows, with a pattern that would match the lookalike.
  const std::string chosen = folder.file("[a-z].pdf");
  auto allowed = std::make_shared<AllowedPaths>();
  DialogModule dialog(std::make_shared<ScriptedDialog>(chosen), allowed);
  ASSERT_TRUE(dialog.call("save", saveRequest(kPagePayload)));
  const std::string lookalike = folder.file("a.pdf");
  EXPECT_EQ(outcome(writeFileRequest(writeRequest(lookalike), *allowed)), "forbidden path: " + lookalike);
  EXPECT_EQ(outcome(writeFileRequest(writeRequest(chosen), *allowed)), "ok");
  EXPECT_EQ(folder.names(), std::set<std::string>{"[a-z].pdf"});
}

TEST(DialogService, CancelAnswersNullAndAllowsNothing) {
  auto allowed = std::make_shared<AllowedPaths>();
  DialogModule dialog(std::make_shared<ScriptedDialog>(std::nullopt), allowed);
  const auto answer = dialog.call("save", saveRequest(kPagePayload));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->json, "null");
  EXPECT_TRUE(allowed->empty());
}

TEST(DialogService, BadArgumentsShowNoDialog) {
  auto presenter = std::make_shared<ScriptedDialog>("/tmp/x.pdf");
  auto allowed = std::make_shared<AllowedPaths>();
  DialogModule dialog(presenter, allowed);
  const auto answer = dialog.call("save", saveRequest(R"({"options":{"filters":[{"name":"PDF"}]}})"));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(nlohmann::json::parse(answer->json).get<std::string>().rfind("invalid args", 0), 0u);
  EXPECT_TRUE(presenter->owner.empty());
  EXPECT_TRUE(allowed->empty());
  EXPECT_FALSE(dialog.call("message", saveRequest(R"({"message":"hi"})")));
  EXPECT_FALSE(dialog.call("open", saveRequest(kPagePayload)));
}

}  // namespace
}  // namespace velm
