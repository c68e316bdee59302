// The file write as the page sends it: the path and options headers, the body, the allow-list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/system_error.hpp"
#include "host/services/fs_module.hpp"
#include "outcome.hpp"
#include "write_requests.hpp"

namespace velm {
namespace {

using FileWriteFailure = WriteFixture;

// Each case must fail with its exact text, or only with the expected start where the rest comes
// from the JSON library. Every case must also leave doc.pdf's old contents and the folder's single
// entry as they were.
TEST_F(FileWriteFailure, AnswersItsTextAndLeavesTheExistingFileAlone) {
  const std::string path = encodeComponent(target);
  const std::string missingFolder = folder.file("missing/doc.pdf");
  // Allowed, so this case fails on opening the file rather than on the allow-list.
  allowed.add(missingFolder);
  struct Case {
    const char* what;
    BridgeRequest request;
    std::string text;
    bool prefixOnly;
  };
  std::vector<Case> cases;
  auto noPath = rawWrite(path, "new");
  // rawWrite puts the path header first (the options header is headers[1] further down), so
  // erasing the first header removes the path.
  noPath.headers.erase(noPath.headers.begin());
  cases.push_back({"no path header", noPath, "missing file path", false});
  // %FF%FE decodes to bytes that are not valid UTF-8.
  cases.push_back({"bad UTF-8", rawWrite(encodeComponent(utf8Of(folder.path())) + "%2F%FF%FE.pdf", "new"),
                   "path is not a valid UTF-8", false});
  // A .. component is refused as written, even though x/.. would lead back into the folder.
  cases.push_back({"parent folder", rawWrite(encodeComponent(folder.file("x/../doc.pdf")), "new"),
                   "safe path: cannot traverse directory, rewrite the path without the use of `../`", false});
  // %2E%2E inside a file URL decodes to .. and is refused the same way as a plain path.
  cases.push_back({"parent folder in a URL",
                   rawWrite(encodeComponent(fileUrlOf(folder.file("x/%2E%2E/doc.pdf"))), "new"),
                   "safe path: cannot traverse directory, rewrite the path without the use of `../`", false});
  // JSON library errors are matched by prefix only, since the rest of their text comes from the
  // library.
  cases.push_back({"options not JSON", rawWrite(path, "new", "{"), "[json.exception.parse_error", true});
  cases.push_back({"options not an object", rawWrite(path, "new", "[1]"), "invalid type", true});
  cases.push_back(
      {"option of the wrong type", rawWrite(path, "new", R"({"append":"yes"})"), "[json.exception.type_error", true});
  // A byte list accepts only integers from 0 to 255; the offending element is quoted back as JSON,
  // so text keeps its quotes.
  cases.push_back({"byte too large", jsonWrite(path, "[1,256]"), "invalid byte in the data to write: 256", false});
  cases.push_back({"negative byte", jsonWrite(path, "[1,-1]"), "invalid byte in the data to write: -1", false});
  cases.push_back(
      {"text as a byte", jsonWrite(path, R"([1,"a"])"), R"(invalid byte in the data to write: "a")", false});
  cases.push_back({"fraction as a byte", jsonWrite(path, "[1.5]"), "invalid byte in the data to write: 1.5", false});
  // A JSON body must be an array; an object and text that is not JSON give the same answer.
  cases.push_back({"object body", jsonWrite(path, R"({"a":1})"), "unexpected invoke body", false});
  cases.push_back({"body not JSON", jsonWrite(path, "nope"), "unexpected invoke body", false});
  cases.push_back({"URL of another scheme", rawWrite(encodeComponent("https://example.com/doc.pdf"), "new"),
                   "URL is not a valid path", false});
  cases.push_back({"file URL of another host",
                   rawWrite(encodeComponent("file://server" + fileUrlOf(target).substr(7)), "new"),
                   "URL is not a valid path", false});
  // Never added to the allow-list, so it is refused before anything is opened.
  cases.push_back({"path the dialog never returned", rawWrite(encodeComponent(folder.file("other.pdf")), "new"),
                   "forbidden path: " + folder.file("other.pdf"), false});
  // The expected text ends with the system's own message for the error constant that the links
  // file defines for this platform.
  cases.push_back(
      {"folder that does not exist", rawWrite(encodeComponent(missingFolder), "new"),
       "failed to open file at path: " + missingFolder + " with error: " + systemErrorMessage(kMissingFolderError),
       false});
  cases.push_back({"target is a folder", rawWrite(encodeComponent(utf8Of(folder.path())), "new"),
                   "failed to open file at path: " + utf8Of(folder.path()) +
                       " with error: " + systemErrorMessage(kTargetIsAFolderError),
                   false});
  // Added after the cases are built but before any of them runs, so the folder case gets past the
  // allow-list and fails when the file is opened.
  allowed.add(utf8Of(folder.path()));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string failure = outcome(writeFileRequest(c.request, allowed));
    if (c.prefixOnly) {
      EXPECT_EQ(failure.rfind(c.text, 0), 0u) << failure;
    } else {
      EXPECT_EQ(failure, c.text);
    }
    EXPECT_EQ(readText(target), "old contents");
    // A failed write must leave no temporary file behind.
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
  // Eight bytes, including a NUL and 0xFF; the explicit length keeps the NUL from ending the
  // string.
  const std::string binary("%PDF\0\x01\xff\n", 8);
  // undefined with spaces around it, null and blank options are each read as no options; an empty
  // body or an empty list writes an empty file.
  const Case cases[] = {
      {"raw bytes", rawWrite(path, binary), binary},
      {"JSON byte list", jsonWrite(path, "[37, 80, 68, 70, 0, 255]"), std::string("%PDF\0\xff", 6)},
      {"options with spaces around undefined", rawWrite(path, "a", " undefined "), "a"},
      {"options null", rawWrite(path, "b", "null"), "b"},
      {"options empty", rawWrite(path, "c", "  "), "c"},
      {"file URL", rawWrite(encodeComponent(fileUrlOf(target)), "d"), "d"},
      {"empty raw body", rawWrite(path, ""), ""},
      {"empty byte list", jsonWrite(path, "[]"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the old contents, so a partial write could not pass by chance.
    writeText(target, "old contents");
    EXPECT_EQ(outcome(writeFileRequest(c.request, allowed)), "ok");
    EXPECT_EQ(readText(target), c.expected);
    // The replacement leaves nothing beside the target.
    EXPECT_EQ(folder.names(), std::set<std::string>{"doc.pdf"});
  }
}

TEST_F(FileWrite, DecodesPathsWithSpacesAndNonAsciiLetters) {
  const std::string named = folder.file("Prüfung für Ärzte #1.pdf");
  allowed.add(named);
  // encodeComponent percent-encodes the whole path for the header, so spaces, # and the umlauts
  // must all survive one decoding.
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(named), "stamped"), allowed)), "ok");
  EXPECT_EQ(readText(named), "stamped");
  // A file URL carries its own percent-encoding inside the header's.
  const std::string spaced = folder.file("my doc.pdf");
  allowed.add(spaced);
  // The file URL spells the space as %20 and the header encodes that again, so two decodings are
  // needed to reach my doc.pdf.
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(fileUrlOf(folder.file("my%20doc.pdf"))), "u"), allowed)),
            "ok");
  EXPECT_EQ(readText(spaced), "u");
}

TEST_F(FileWrite, CreatesAFileThatDidNotExist) {
  const std::string fresh = folder.file("new.pdf");
  allowed.add(fresh);
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(fresh), "first"), allowed)), "ok");
  EXPECT_EQ(readText(fresh), "first");
  // The new name is the only addition to the folder.
  EXPECT_EQ(folder.names(), (std::set<std::string>{"doc.pdf", "new.pdf"}));
}

// What now stands at a path that the dialog returned: a link or another file that took the
// chosen file's place, or came where the dialog found nothing, is refused, and neither it nor
// what it points to is touched.
TEST_F(FileWrite, ALinkOrAnotherFileInTheChosenFilesPlaceIsRefused) {
  const std::string victim = folder.file("victim.txt");
  const std::string fresh = folder.file("fresh.pdf");
  std::string why;
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a link in the chosen file's place", target,
       [&] {
         // The chosen file is replaced by a link to the victim file.
         ASSERT_TRUE(removeEntry(target, why)) << why;
         ASSERT_TRUE(makeSymbolicLink(victim, target, why)) << why;
       }},
      {"another file moved over it", target,
       [&] {
         writeText(folder.file("other"), "other");
         // The rename puts a different file at the target, unlike the one that stood there when
         // the path was allowed.
         std::filesystem::rename(pathOf(folder.file("other")), pathOf(target));
       }},
      {"a link where the dialog found nothing", fresh,
       [&] { ASSERT_TRUE(makeSymbolicLink(victim, fresh, why)) << why; }},
      {"a dangling link where the dialog found nothing", fresh,
       [&] { ASSERT_TRUE(makeSymbolicLink(folder.file("nowhere"), fresh, why)) << why; }},
      {"a file where the dialog found nothing", fresh, [&] { writeText(fresh, "someone else's"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts afresh: both names are removed, the target and victim are rewritten, and
    // both paths are allowed before the change, as if the dialog had just returned them.
    for (const auto& name : {target, fresh}) ASSERT_TRUE(removeEntry(name, why)) << why;
    writeText(target, "old contents");
    writeText(victim, "the victim");
    allowed.add(target);
    allowed.add(fresh);
    c.change();
    if (!std::filesystem::exists(std::filesystem::symlink_status(pathOf(c.path)))) {
      // Wine shows no link whose target is missing: there is nothing to refuse.
      std::cout << "skipped, the system shows nothing here: " << c.what << "\n";
      continue;
    }
    // A snapshot of the whole folder, compared after the write to show that nothing was touched,
    // the victim included.
    const auto before = treeOf(folder.path());
    EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(c.path), "stamped"), allowed)),
              "forbidden path: " + c.path);
    EXPECT_EQ(treeOf(folder.path()), before);
  }
  // Clears the links and files the cases left, so the fixture's folder holds no links at teardown.
  for (const auto& name : {target, fresh}) EXPECT_TRUE(removeEntry(name, why)) << why;
}

// The chosen file's folder, or one above it, swapped after the dialog returned the path for a
// link or for another folder: the path now leads somewhere else, which the write must not touch,
// even where a file there is the chosen one itself under another name (a hard link).
TEST(FileWriteFolders, AFolderSwappedAfterTheDialogIsRefused) {
  enum class Swap { forALink, forAnotherFolder };
  struct Case {
    const char* what;
    std::string chosen;   // relative to the test's folder
    std::string swapped;  // the folder that is swapped
    Swap swap;            // for what
    bool existing;        // whether the chosen file exists when the dialog answers
    bool hardLink;        // whether the other folder holds a hard link of the chosen file
  };
  // Covers a new file and an existing one, a swap of the parent or the grandparent, a swap for a
  // link or a real folder, and hard links of the chosen file.
  const Case cases[] = {
      {"a new file", "docs/new.pdf", "docs", Swap::forALink, false, false},
      {"an existing file", "docs/doc.pdf", "docs", Swap::forALink, true, false},
      {"a new file, its grandparent swapped", "top/docs/new.pdf", "top", Swap::forALink, false, false},
      {"a hard link of the existing file in another folder", "docs/doc.pdf", "docs", Swap::forALink, true, true},
      {"an existing file, its folder swapped for another", "docs/doc.pdf", "docs", Swap::forAnotherFolder, true, false},
      {"a hard link of the existing file, its folder swapped for the other", "docs/doc.pdf", "docs",
       Swap::forAnotherFolder, true, true},
      {"a new file, its grandparent swapped for another", "top/docs/new.pdf", "top", Swap::forAnotherFolder, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const auto root = folder.path();
    const auto elsewhere = root / "elsewhere";
    const auto swapped = root / c.swapped;
    const auto moved = root / (c.swapped + ".moved");
    const std::string path = folder.file(c.chosen);
    // Creates every folder down to the chosen file's parent, including top in the grandparent
    // cases.
    std::filesystem::create_directories(pathOf(path).parent_path());
    if (c.existing) writeText(path, "chosen contents");
    // The other folder has the same layout, so that the path resolves into it.
    const auto inElsewhere = elsewhere / std::filesystem::relative(pathOf(path), swapped);
    std::filesystem::create_directories(inElsewhere.parent_path());
    if (c.hardLink) {
      // The hard link shares the chosen file's data, so a write through the swapped path would
      // change the chosen file under another name.
      std::filesystem::create_hard_link(pathOf(path), inElsewhere);
    } else if (c.existing) {
      writeText(utf8Of(inElsewhere), "someone else's file");
    }

    // Allowed while the real folders are still in place, as when the dialog answers.
    AllowedPaths allowed;
    allowed.add(path);
    // Taken before the swap, because in the other-folder case elsewhere is then renamed.
    const auto before = treeOf(elsewhere);
    // The real folder is moved aside, then replaced either by a link to elsewhere or by elsewhere
    // itself.
    std::filesystem::rename(swapped, moved);
    if (c.swap == Swap::forALink) {
      std::string why;
      ASSERT_TRUE(makeSymbolicLink(utf8Of(elsewhere), utf8Of(swapped), why)) << why;
    } else {
      std::filesystem::rename(elsewhere, swapped);
    }
    // Where elsewhere's contents are now reached after the swap.
    const auto other = c.swap == Swap::forALink ? elsewhere : swapped;

    EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(path), "stamped"), allowed)),
              "forbidden path: " + path);
    EXPECT_EQ(treeOf(other), before);
    if (c.hardLink) {
      // Through the hard link, the chosen file's data must still be the original.
      EXPECT_EQ(readText(utf8Of(other / std::filesystem::relative(inElsewhere, elsewhere))), "chosen contents");
    }

    // The folder put back, the write goes where the user chose.
    if (c.swap == Swap::forALink) {
      std::string why;
      ASSERT_TRUE(removeSymbolicLink(utf8Of(swapped), why)) << why;
    } else {
      std::filesystem::rename(swapped, elsewhere);
    }
    std::filesystem::rename(moved, swapped);
    // The same allowed path now writes, which shows the refusal above came from the swap alone.
    EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(path), "stamped"), allowed)), "ok");
    EXPECT_EQ(readText(path), "stamped");
    // The put-back write went only into the real folder.
    EXPECT_EQ(treeOf(elsewhere), before);
  }
}

// A link that the user chose leads into a folder; that folder swapped for a link afterwards is
// not where the link led.
TEST(FileWriteFolders, AChosenLinksFolderSwappedAfterTheDialogIsRefused) {
  TempFolder folder;
  const auto root = folder.path();
  std::filesystem::create_directories(root / "real");
  std::filesystem::create_directories(root / "elsewhere");
  writeText(folder.file("real/doc.pdf"), "real contents");
  writeText(folder.file("elsewhere/doc.pdf"), "someone else's file");
  const std::string link = folder.file("link.pdf");
  std::string why;
  ASSERT_TRUE(makeSymbolicLink(folder.file("real/doc.pdf"), link, why)) << why;
  AllowedPaths allowed;
  allowed.add(link);

  std::filesystem::rename(root / "real", root / "real.moved");
  // real is now a link to elsewhere, so link.pdf still names real/doc.pdf but would reach
  // elsewhere/doc.pdf.
  ASSERT_TRUE(makeSymbolicLink(folder.file("elsewhere"), folder.file("real"), why)) << why;
  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(link), "stamped"), allowed)), "forbidden path: " + link);
  // elsewhere still holds only its own file, unchanged.
  EXPECT_EQ(treeOf(root / "elsewhere"), (std::map<std::string, std::string>{{"doc.pdf", "someone else's file"}}));
  EXPECT_TRUE(removeSymbolicLink(folder.file("real"), why)) << why;
  EXPECT_TRUE(removeSymbolicLink(link, why)) << why;
}

// A body that the transport left in its stream, served in small pieces, breaking off on request.
class PiecewiseBody final : public BodyStream {
public:
  PiecewiseBody(std::string bytes, std::size_t failAfter = std::string::npos)
      : bytes_(std::move(bytes)), failAfter_(failAfter) {}
  // Serves at most three bytes per read, so any longer body needs several reads. Once failAfter
  // bytes have been served, every further read fails. For example, with failAfter 7 the reads give
  // 3, 3 and 1 bytes, then a failure.
  Result<std::size_t> read(std::span<std::uint8_t> into) override {
    ++reads;
    if (offset_ >= failAfter_) return Failure{"the page went away"};
    // The smallest of the buffer size, three, the bytes left, and the bytes left before the
    // failure point.
    const std::size_t n = std::min({into.size(), std::size_t{3}, bytes_.size() - offset_, failAfter_ - offset_});
    std::copy_n(bytes_.data() + offset_, n, into.data());
    offset_ += n;
    return n;
  }
  // Counted so tests can tell whether, and how often, the body was read.
  int reads = 0;

private:
  std::string bytes_;
  std::size_t failAfter_;
  std::size_t offset_ = 0;
};

// The raw body is empty, so the stream alone supplies the data.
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
  // More than one read proves the write took the body piece by piece.
  EXPECT_GT(whole->reads, 1);

  // The stream fails after 7 bytes, and the partial data must not reach the target.
  EXPECT_EQ(
      outcome(writeFileRequest(streamedWrite(path, std::make_shared<PiecewiseBody>("%PDF-1.7 broken", 7)), allowed)),
      "failed to read the request body: the page went away");
  // The stream is 14 bytes long against a declared 100, and the answer reports both counts.
  auto shortened = streamedWrite(path, std::make_shared<PiecewiseBody>("%PDF-1.7 short"));
  shortened.headers.emplace_back("content-length", "100");
  EXPECT_EQ(outcome(writeFileRequest(shortened, allowed)),
            "failed to read the request body: it ended after 14 of 100 bytes");
  // Both broken writes left the earlier successful contents and no temporary file.
  EXPECT_EQ(readText(target), "%PDF-1.7 streamed in pieces");
  EXPECT_EQ(folder.names(), std::set<std::string>{"doc.pdf"});

  // Nothing is read for a write that its checks refuse.
  const std::string other = folder.file("other.pdf");
  // Shared by both refused writes, so a read count of zero covers both of them.
  auto unread = std::make_shared<PiecewiseBody>("never read");
  EXPECT_EQ(outcome(writeFileRequest(streamedWrite(encodeComponent(other), unread), allowed)),
            "forbidden path: " + other);
  auto badOptions = streamedWrite(path, unread);
  // headers[1] is the options header; an array is not valid options.
  badOptions.headers[1].second = "[1]";
  EXPECT_NE(outcome(writeFileRequest(badOptions, allowed)), "ok");
  EXPECT_EQ(unread->reads, 0);
}

// Killed writes leave their temporary files; the next successful one removes those of its own
// target and nothing else.
TEST_F(FileWrite, ASuccessfulWriteRemovesOnlyItsTargetsStaleTemporaryFiles) {
  // Unlike each other by more than letter case, which some file systems do not tell apart.
  const std::vector<std::string> stale = {".doc.pdf.0123abcd.tmp", ".doc.pdf.ffffffff.tmp"};
  // Kept: a .bak suffix, uppercase hex, seven digits, another target's name, a name without the
  // leading dot, and three names of the stale pattern that are set up below as a held file, a link
  // and a folder.
  const std::vector<std::string> kept = {".doc.pdf.0123abcd.tmp.bak", ".doc.pdf.5678ABCD.tmp", ".doc.pdf.0123abc.tmp",
                                         ".other.pdf.0123abcd.tmp",   "doc.pdf.0123abcd.tmp",  ".doc.pdf.22222222.tmp",
                                         ".doc.pdf.33333333.tmp",     ".doc.pdf.44444444.tmp"};
  for (const auto& name : stale) writeText(folder.file(name), "killed");
  for (const auto& name : kept) writeText(folder.file(name), "not ours to remove");
  // A link and a folder of our pattern, and a file another replacement still holds.
  std::filesystem::remove(pathOf(folder.file(".doc.pdf.33333333.tmp")));
  std::string why;
  ASSERT_TRUE(makeSymbolicLink(target, folder.file(".doc.pdf.33333333.tmp"), why)) << why;
  std::filesystem::remove(pathOf(folder.file(".doc.pdf.44444444.tmp")));
  std::filesystem::create_directory(pathOf(folder.file(".doc.pdf.44444444.tmp")));
  // Locked the way a replacement in progress locks its file, so the cleanup must leave it in
  // place.
  auto held = holdAsAReplacementDoes(folder.file(".doc.pdf.22222222.tmp"));
  ASSERT_TRUE(held);

  // A failed write removes nothing.
  EXPECT_NE(outcome(writeFileRequest(jsonWrite(encodeComponent(target), "[300]"), allowed)), "ok");
  // The failure removed nothing at all.
  EXPECT_EQ(folder.names().size(), 1 + stale.size() + kept.size());

  EXPECT_EQ(outcome(writeFileRequest(rawWrite(encodeComponent(target), "saved"), allowed)), "ok");
  // Released only after the write, so the cleanup ran while the file was still held.
  held.reset();
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("doc.pdf");
  // Only the two stale names are gone; every kept name and the target remain.
  EXPECT_EQ(folder.names(), expected);
  EXPECT_EQ(readText(target), "saved");
  // Links go as links: wine's own deletion would take what they point to.
  EXPECT_TRUE(removeSymbolicLink(folder.file(".doc.pdf.33333333.tmp"), why)) << why;
}

TEST(FsModuleService, StartsWithAnEmptyAllowListAndServesOnlyTheFileWrite) {
  TempFolder folder;
  const std::string target = folder.file("a.pdf");
  {
    // A module that is gone must not pass its allow-list on to a new one.
    FsModule earlier;
    earlier.allowedPaths()->add(target);
  }
  FsModule fs;
  EXPECT_TRUE(fs.allowedPaths()->empty());
  const auto answer = fs.call("write_file", rawWrite(encodeComponent(target), "x"));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  // A failure carries its error as a JSON string, and nothing is created.
  EXPECT_EQ(answer->json, nlohmann::json("forbidden path: " + target).dump());
  EXPECT_TRUE(folder.names().empty());

  fs.allowedPaths()->add(target);
  const auto written = fs.call("write_file", rawWrite(encodeComponent(target), "x"));
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->ok);
  // Success answers with JSON null.
  EXPECT_EQ(written->json, "null");
  // Operations the module does not serve get no answer at all, rather than an error; this includes
  // write, which differs from write_file.
  EXPECT_FALSE(fs.call("open", rawWrite(encodeComponent(target), "x")));
  EXPECT_FALSE(fs.call("write", rawWrite(encodeComponent(target), "x")));
}

}  // namespace
}  // namespace velm
