// The file write as the page sends it: the path and options headers, the body, the allow-list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/services/file_write.hpp"
#include "host/services/fs_module.hpp"
#include "temp_folder.hpp"

namespace velm {
namespace {

// What the page's bridge does to the path: every byte but the unreserved marks as %XX.
std::string encodeComponent(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

BridgeRequest rawWrite(const std::string& encodedPath, std::string_view bytes,
                       std::string options = "undefined") {
  BridgeRequest request;
  request.command = "plugin:fs|write_file";
  request.sender = {"main", "main", "velm://localhost/index.html"};
  request.headers = {{"path", encodedPath}, {"options", std::move(options)}};
  request.contentType = "application/octet-stream";
  request.body.assign(bytes.begin(), bytes.end());
  return request;
}

BridgeRequest jsonWrite(const std::string& encodedPath, std::string_view json) {
  auto request = rawWrite(encodedPath, json);
  request.contentType = "application/json";
  return request;
}

struct WriteFixture : ::testing::Test {
  TempFolder folder;
  std::string target = folder.file("doc.pdf");
  AllowedPaths allowed;
  void SetUp() override {
    writeText(target, "old contents");
    allowed.add(target);
  }
};

using FileWriteFailure = WriteFixture;

TEST_F(FileWriteFailure, AnswersItsTextAndLeavesTheExistingFileAlone) {
  const std::string path = encodeComponent(target);
  const std::string missingFolder = folder.file("missing/doc.pdf");
  allowed.add(missingFolder);
  struct Case { const char* what; BridgeRequest request; std::string text; bool prefixOnly; };
  std::vector<Case> cases;
  auto noPath = rawWrite(path, "new");
  noPath.headers.erase(noPath.headers.begin());
  cases.push_back({"no path header", noPath, "missing file path", false});
  cases.push_back({"bad UTF-8", rawWrite(encodeComponent(folder.path().string()) + "%2F%FF%FE.pdf", "new"),
                   "path is not a valid UTF-8", false});
  cases.push_back({"parent folder", rawWrite(encodeComponent(folder.file("x/../doc.pdf")), "new"),
                   "safe path: cannot traverse directory, rewrite the path without the use of `../`", false});
  cases.push_back({"parent folder in a URL",
                   rawWrite(encodeComponent("file://" + folder.file("x/%2E%2E/doc.pdf")), "new"),
                   "safe path: cannot traverse directory, rewrite the path without the use of `../`", false});
  cases.push_back({"options not JSON", rawWrite(path, "new", "{"), "[json.exception.parse_error", true});
  cases.push_back({"options not an object", rawWrite(path, "new", "[1]"), "invalid type", true});
  cases.push_back({"option of the wrong type", rawWrite(path, "new", R"({"append":"yes"})"),
                   "[json.exception.type_error", true});
  cases.push_back({"byte too large", jsonWrite(path, "[1,256]"), "invalid byte in the data to write: 256", false});
  cases.push_back({"negative byte", jsonWrite(path, "[1,-1]"), "invalid byte in the data to write: -1", false});
  cases.push_back({"text as a byte", jsonWrite(path, R"([1,"a"])"), R"(invalid byte in the data to write: "a")", false});
  cases.push_back({"fraction as a byte", jsonWrite(path, "[1.5]"), "invalid byte in the data to write: 1.5", false});
  cases.push_back({"object body", jsonWrite(path, R"({"a":1})"), "unexpected invoke body", false});
  cases.push_back({"body not JSON", jsonWrite(path, "nope"), "unexpected invoke body", false});
  cases.push_back({"URL of another scheme", rawWrite(encodeComponent("https://example.com/doc.pdf"), "new"),
                   "URL is not a valid path", false});
  cases.push_back({"file URL of another host", rawWrite(encodeComponent("file://server" + target), "new"),
                   "URL is not a valid path", false});
  cases.push_back({"path the dialog never returned", rawWrite(encodeComponent(folder.file("other.pdf")), "new"),
                   "forbidden path: " + folder.file("other.pdf"), false});
  cases.push_back({"folder that does not exist", rawWrite(encodeComponent(missingFolder), "new"),
                   "failed to open file at path: " + missingFolder + " with error: No such file or directory",
                   false});
  cases.push_back({"target is a folder", rawWrite(encodeComponent(folder.path().string()), "new"),
                   "failed to open file at path: " + folder.path().string() + " with error: Is a directory",
                   false});
  allowed.add(folder.path().string());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto failure = writeFileRequest(c.request, allowed);
    ASSERT_TRUE(failure);
    if (c.prefixOnly) {
      EXPECT_EQ(failure->rfind(c.text, 0), 0u) << *failure;
    } else {
      EXPECT_EQ(*failure, c.text);
    }
    EXPECT_EQ(readText(target), "old contents");
    EXPECT_EQ(folder.names(), std::set<std::string>{"doc.pdf"});
  }
}

using FileWrite = WriteFixture;

TEST_F(FileWrite, ReplacesTheFileWithExactlyTheBodyInEveryAcceptedForm) {
  struct Case { const char* what; BridgeRequest request; std::string expected; };
  const std::string path = encodeComponent(target);
  const std::string binary("%PDF\0\x01\xff\n", 8);
  const Case cases[] = {
      {"raw bytes", rawWrite(path, binary), binary},
      {"JSON byte list", jsonWrite(path, "[37, 80, 68, 70, 0, 255]"), std::string("%PDF\0\xff", 6)},
      {"options with spaces around undefined", rawWrite(path, "a", " undefined "), "a"},
      {"options null", rawWrite(path, "b", "null"), "b"},
      {"options empty", rawWrite(path, "c", "  "), "c"},
      {"file URL", rawWrite(encodeComponent("file://" + target), "d"), "d"},
      {"empty raw body", rawWrite(path, ""), ""},
      {"empty byte list", jsonWrite(path, "[]"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(target, "old contents");
    EXPECT_EQ(writeFileRequest(c.request, allowed), std::nullopt);
    EXPECT_EQ(readText(target), c.expected);
    EXPECT_EQ(folder.names(), std::set<std::string>{"doc.pdf"});
  }
}

TEST_F(FileWrite, DecodesPathsWithSpacesAndNonAsciiLetters) {
  const std::string named = folder.file("Prüfung für Ärzte #1.pdf");
  allowed.add(named);
  EXPECT_EQ(writeFileRequest(rawWrite(encodeComponent(named), "stamped"), allowed), std::nullopt);
  EXPECT_EQ(readText(named), "stamped");
  // A file URL carries its own percent-encoding inside the header's.
  const std::string spaced = folder.file("my doc.pdf");
  allowed.add(spaced);
  EXPECT_EQ(writeFileRequest(rawWrite(encodeComponent("file://" + folder.file("my%20doc.pdf")), "u"), allowed),
            std::nullopt);
  EXPECT_EQ(readText(spaced), "u");
}

TEST_F(FileWrite, CreatesAFileThatDidNotExist) {
  const std::string fresh = folder.file("new.pdf");
  allowed.add(fresh);
  EXPECT_EQ(writeFileRequest(rawWrite(encodeComponent(fresh), "first"), allowed), std::nullopt);
  EXPECT_EQ(readText(fresh), "first");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"doc.pdf", "new.pdf"}));
}

TEST(FsModuleService, StartsWithAnEmptyAllowListAndServesOnlyTheFileWrite) {
  TempFolder folder;
  const std::string target = folder.file("a.pdf");
  {
    FsModule earlier;
    earlier.allowedPaths()->add(target);
  }
  FsModule fs;
  EXPECT_TRUE(fs.allowedPaths()->empty());
  const auto answer = fs.call("write_file", rawWrite(encodeComponent(target), "x"));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->json, "\"forbidden path: " + target + "\"");
  EXPECT_TRUE(folder.names().empty());

  fs.allowedPaths()->add(target);
  const auto written = fs.call("write_file", rawWrite(encodeComponent(target), "x"));
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->ok);
  EXPECT_EQ(written->json, "null");
  EXPECT_FALSE(fs.call("open", rawWrite(encodeComponent(target), "x")));
  EXPECT_FALSE(fs.call("write", rawWrite(encodeComponent(target), "x")));
}

}  // namespace
}  // namespace velm
