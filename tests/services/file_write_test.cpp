// The file write as the page sends it: the path and options headers, the body, the allow-list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/services/file_write.hpp"
#include "host/services/fs_module.hpp"
#include "outcome.hpp"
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

BridgeRequest rawWrite(const std::string& encodedPath, std::string_view bytes, std::string options = "undefined") {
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
  struct Case {
    const char* what;
    BridgeRequest request;
    std::string text;
    bool prefixOnly;
  };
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
  cases.push_back(
      {"option of the wrong type", rawWrite(path, "new", R"({"append":"yes"})"), "[json.exception.type_error", true});
  cases.push_back({"byte too large", jsonWrite(path, "[1,256]"), "invalid byte in the data to write: 256", false});
  cases.push_back({"negative byte", jsonWrite(path, "[1,-1]"), "invalid byte in the data to write: -1", false});
  cases.push_back(
      {"text as a byte", jsonWrite(path, R"([1,"a"])"), R"(invalid byte in the data to write: "a")", false});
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
                   "failed to open file at path: " + missingFolder + " with error: No such file or directory", false});
  cases.push_back({"target is a folder", rawWrite(encodeComponent(folder.path().string()), "new"),
                   "failed to open file at path: " + folder.path().string() + " with error: Is a directory", false});
  allowed.add(folder.path().string());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string failure = outcome(writeFileRequest(c.request, allowed));
    if (c.prefixOnly) {
      EXPECT_EQ(failure.rfind(c.text, 0), 0u) << failure;
    } else {
      EXPECT_EQ(failure, c.text);
    }
    EXPECT_EQ(readText(target), "old contents");
    EXPECT_EQ(folder.names(), std::set<std::string>{"doc.pdf"});
  }
}

using FileWrite = WriteFixture;

TEST_F(FileWrite, ReplacesTheFileWithExactlyTheBodyInEveryAcceptedForm) {
  struct Case {
    const char* what;
    BridgeRequest request;
    std::string expected;
  };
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
    EXPECT_EQ(outcome(writeFileRequest(c.request, allowed)), "ok");
    EXPECT_EQ(readText(target), c.expected);
    EXPECT_EQ(folder.names(), std::set<std::string>{"doc.pdf"});
  }
}

TEST_F(FileWrite, DecodesPathsWithSpacesAndNonAsciiLetters) {
  const std::string named = folder.file("Prüfung für Ärzte #1.pdf");
  allowed.add(named);
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(named), "stamped"), allowed)), "ok");
  EXPECT_EQ(readText(named), "stamped");
  // A file URL carries its own percent-encoding inside the header's.
  const std::string spaced = folder.file("my doc.pdf");
  allowed.add(spaced);
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent("file://" + folder.file("my%20doc.pdf")), "u"), allowed)),
            "ok");
  EXPECT_EQ(readText(spaced), "u");
}

TEST_F(FileWrite, CreatesAFileThatDidNotExist) {
  const std::string fresh = folder.file("new.pdf");
  allowed.add(fresh);
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(fresh), "first"), allowed)), "ok");
  EXPECT_EQ(readText(fresh), "first");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"doc.pdf", "new.pdf"}));
}

// What now stands at a path that the dialog returned: a link or another file that took the
// chosen file's place is refused, and neither it nor what it points to is touched.
TEST_F(FileWrite, ALinkOrAnotherFileInTheChosenFilesPlaceIsRefused) {
  const std::string victim = folder.file("victim.txt");
  const std::string fresh = folder.file("fresh.pdf");
  allowed.add(fresh);  // nothing there when the dialog answered
  const std::string forbidden = "forbidden path: ";
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a link in the chosen file's place", target,
       [&] {
         ::unlink(target.c_str());
         ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
       }},
      {"another file moved over it", target,
       [&] {
         writeText(folder.file("other"), "other");
         ::rename(folder.file("other").c_str(), target.c_str());
       }},
      {"a link where the dialog found nothing", fresh, [&] { ASSERT_EQ(::symlink(victim.c_str(), fresh.c_str()), 0); }},
      {"a dangling link where the dialog found nothing", fresh,
       [&] { ASSERT_EQ(::symlink(folder.file("nowhere").c_str(), fresh.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(target.c_str());
    ::unlink(fresh.c_str());
    writeText(target, "old contents");
    writeText(victim, "the victim");
    allowed.add(target);
    c.change();
    struct stat before {};
    ::lstat(c.path.c_str(), &before);
    EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(c.path), "stamped"), allowed)), forbidden + c.path);
    EXPECT_EQ(readText(victim), "the victim");
    EXPECT_FALSE(::access(folder.file("nowhere").c_str(), F_OK) == 0);
    struct stat after {};
    ::lstat(c.path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    for (const auto& name : folder.names()) EXPECT_NE(name.front(), '.') << name;
  }
}

TEST_F(FileWrite, ALinkTheUserChoseIsWrittenThroughAndAPathStaysWritableAfterItsWrite) {
  const std::string real = folder.file("real.pdf");
  const std::string link = folder.file("link.pdf");
  writeText(real, "old");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  allowed.add(link);
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(link), "first"), allowed)), "ok");
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(link), "second"), allowed)), "ok");
  EXPECT_EQ(readText(real), "second");
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The link swapped for another one is not what the user chose.
  ::unlink(link.c_str());
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(link), "third"), allowed)), "forbidden path: " + link);
  EXPECT_EQ(readText(target), "old contents");

  // A plain file stays writable after its own replacement gave it a new inode.
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(target), "one"), allowed)), "ok");
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(target), "two"), allowed)), "ok");
  EXPECT_EQ(readText(target), "two");
}

// Everything in a folder tree, file by file with its content, to see that a refused write
// changed nothing there.
std::map<std::string, std::string> treeOf(const std::filesystem::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto name = std::filesystem::relative(entry.path(), root).string();
    found[name] = entry.is_regular_file() ? readText(entry.path().string()) : "(folder)";
  }
  return found;
}

// The chosen file's folder, or one above it, swapped for a link after the dialog returned the
// path: the path now leads somewhere else, which the write must not touch, even where a file
// there is the chosen one itself under another name (a hard link).
TEST(FileWriteFolders, AFolderSwappedForALinkAfterTheDialogIsRefused) {
  struct Case {
    const char* what;
    std::string chosen;     // relative to the test's folder
    std::string swapped;    // the folder that becomes a link
    std::string elsewhere;  // what the link points to, made beforehand
    bool existing;          // whether the chosen file exists when the dialog answers
    bool hardLink;          // whether `elsewhere` holds a hard link of the chosen file
  };
  const Case cases[] = {
      {"a new file", "docs/new.pdf", "docs", "elsewhere", false, false},
      {"an existing file", "docs/doc.pdf", "docs", "elsewhere", true, false},
      {"a new file, its grandparent swapped", "top/docs/new.pdf", "top", "elsewhere", false, false},
      {"a hard link of the existing file in another folder", "docs/doc.pdf", "docs", "elsewhere", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const auto root = folder.path();
    const std::string path = (root / c.chosen).string();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (c.existing) writeText(path, "chosen contents");
    // What the link will lead to: the same layout, so the path resolves there.
    const auto inTarget = root / c.elsewhere / std::filesystem::relative(path, root / c.swapped);
    std::filesystem::create_directories(inTarget.parent_path());
    if (c.hardLink) {
      ASSERT_EQ(::link(path.c_str(), inTarget.c_str()), 0);
    } else if (c.existing) {
      writeText(inTarget.string(), "someone else's file");
    }

    AllowedPaths allowed;
    allowed.add(path);
    std::filesystem::rename(root / c.swapped, root / (std::string(c.swapped) + ".moved"));
    std::filesystem::create_directory_symlink(root / c.elsewhere, root / c.swapped);
    const auto before = treeOf(root / c.elsewhere);

    EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(path), "stamped"), allowed)),
              "forbidden path: " + path);
    EXPECT_EQ(treeOf(root / c.elsewhere), before);
    if (c.hardLink) {
      EXPECT_EQ(readText(inTarget.string()), "chosen contents");
    }

    // The folder put back, the write goes where the user chose.
    std::filesystem::remove(root / c.swapped);
    std::filesystem::rename(root / (std::string(c.swapped) + ".moved"), root / c.swapped);
    EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(path), "stamped"), allowed)), "ok");
    EXPECT_EQ(readText(path), "stamped");
    EXPECT_EQ(treeOf(root / c.elsewhere), before);
  }
}

// A link that the user chose leads into a folder; that folder swapped for a link afterwards is
// not where the link led.
TEST(FileWriteFolders, AChosenLinksFolderSwappedAfterTheDialogIsRefused) {
  TempFolder folder;
  const auto root = folder.path();
  std::filesystem::create_directories(root / "real");
  std::filesystem::create_directories(root / "elsewhere");
  writeText((root / "real/doc.pdf").string(), "real contents");
  writeText((root / "elsewhere/doc.pdf").string(), "someone else's file");
  const std::string link = (root / "link.pdf").string();
  ASSERT_EQ(::symlink((root / "real/doc.pdf").c_str(), link.c_str()), 0);
  AllowedPaths allowed;
  allowed.add(link);

  std::filesystem::rename(root / "real", root / "real.moved");
  std::filesystem::create_directory_symlink(root / "elsewhere", root / "real");
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(link), "stamped"), allowed)), "forbidden path: " + link);
  EXPECT_EQ(readText((root / "elsewhere/doc.pdf").string()), "someone else's file");
  EXPECT_EQ(treeOf(root / "elsewhere"), (std::map<std::string, std::string>{{"doc.pdf", "someone else's file"}}));
}

// A body that the transport left in its stream, served in small pieces, breaking off on request.
class PiecewiseBody final : public BodyStream {
public:
  PiecewiseBody(std::string bytes, std::size_t failAfter = std::string::npos)
      : bytes_(std::move(bytes)), failAfter_(failAfter) {}
  Result<std::size_t> read(std::span<std::uint8_t> into) override {
    ++reads;
    if (offset_ >= failAfter_) return Failure{"the page went away"};
    const std::size_t n = std::min({into.size(), std::size_t{3}, bytes_.size() - offset_, failAfter_ - offset_});
    std::copy_n(bytes_.data() + offset_, n, into.data());
    offset_ += n;
    return n;
  }
  int reads = 0;

private:
  std::string bytes_;
  std::size_t failAfter_;
  std::size_t offset_ = 0;
};

BridgeRequest streamedWrite(const std::string& encodedPath, std::shared_ptr<PiecewiseBody> body) {
  auto request = rawWrite(encodedPath, "");
  request.bodyStream = std::move(body);
  return request;
}

TEST_F(FileWrite, AStreamedBodyIsWrittenAsItComesAndABrokenOneChangesNothing) {
  const std::string path = encodeComponent(target);
  auto whole = std::make_shared<PiecewiseBody>("%PDF-1.7 streamed in pieces");
  EXPECT_EQ(outcome(writeFileRequest(streamedWrite(path, whole), allowed)), "ok");
  EXPECT_EQ(readText(target), "%PDF-1.7 streamed in pieces");
  EXPECT_GT(whole->reads, 1);

  EXPECT_EQ(
      outcome(writeFileRequest(streamedWrite(path, std::make_shared<PiecewiseBody>("%PDF-1.7 broken", 7)), allowed)),
      "failed to read the request body: the page went away");
  auto shortened = streamedWrite(path, std::make_shared<PiecewiseBody>("%PDF-1.7 short"));
  shortened.headers.emplace_back("content-length", "100");
  EXPECT_EQ(outcome(writeFileRequest(shortened, allowed)),
            "failed to read the request body: it ended after 14 of 100 bytes");
  EXPECT_EQ(readText(target), "%PDF-1.7 streamed in pieces");
  EXPECT_EQ(folder.names(), std::set<std::string>{"doc.pdf"});

  // Nothing is read for a write that its checks refuse.
  const std::string other = folder.file("other.pdf");
  auto unread = std::make_shared<PiecewiseBody>("never read");
  EXPECT_EQ(outcome(writeFileRequest(streamedWrite(encodeComponent(other), unread), allowed)),
            "forbidden path: " + other);
  auto badOptions = streamedWrite(path, unread);
  badOptions.headers[1].second = "[1]";
  EXPECT_NE(outcome(writeFileRequest(badOptions, allowed)), "ok");
  EXPECT_EQ(unread->reads, 0);
}

// Killed writes leave their temporary files; the next successful one removes those of its own
// target and nothing else.
TEST_F(FileWrite, ASuccessfulWriteRemovesOnlyItsTargetsStaleTemporaryFiles) {
  const std::vector<std::string> stale = {".doc.pdf.0123abcd.tmp", ".doc.pdf.ffffffff.tmp"};
  const std::vector<std::string> kept = {".doc.pdf.0123abcd.tmp.bak", ".doc.pdf.0123ABCD.tmp", ".doc.pdf.0123abc.tmp",
                                         ".other.pdf.0123abcd.tmp",   "doc.pdf.0123abcd.tmp",  ".doc.pdf.22222222.tmp",
                                         ".doc.pdf.33333333.tmp",     ".doc.pdf.44444444.tmp"};
  for (const auto& name : stale) writeText(folder.file(name), "killed");
  for (const auto& name : kept) writeText(folder.file(name), "not ours to remove");
  // A link and a folder of our pattern, and a file another replacement still holds.
  ::unlink(folder.file(".doc.pdf.33333333.tmp").c_str());
  ASSERT_EQ(::symlink(target.c_str(), folder.file(".doc.pdf.33333333.tmp").c_str()), 0);
  ::unlink(folder.file(".doc.pdf.44444444.tmp").c_str());
  ASSERT_EQ(::mkdir(folder.file(".doc.pdf.44444444.tmp").c_str(), 0700), 0);
  const int held = ::open(folder.file(".doc.pdf.22222222.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // A failed write removes nothing.
  EXPECT_NE(outcome(writeFileRequest(jsonWrite(encodeComponent(target), "[300]"), allowed)), "ok");
  EXPECT_EQ(folder.names().size(), 1 + stale.size() + kept.size());

  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(target), "saved"), allowed)), "ok");
  ::close(held);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("doc.pdf");
  EXPECT_EQ(folder.names(), expected);
  EXPECT_EQ(readText(target), "saved");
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
