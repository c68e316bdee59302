// The file write against links on POSIX systems: a link or another file in the chosen file's
// place, a link the user chose, and what the portable tests ask of the system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "outcome.hpp"
#include "write_requests.hpp"

namespace velm {

const int kMissingFolderError = ENOENT;
const int kTargetIsAFolderError = EISDIR;

bool makeSymbolicLink(const std::string& target, const std::string& link, std::string& why) {
  if (::symlink(target.c_str(), link.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool removeSymbolicLink(const std::string& link, std::string& why) {
  if (::unlink(link.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

std::shared_ptr<void> holdAsAReplacementDoes(const std::string& path) {
  const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (held < 0 || ::flock(held, LOCK_EX) != 0) return nullptr;
  return std::shared_ptr<void>(new int(held), [](void* fd) {
    ::close(*static_cast<int*>(fd));
    delete static_cast<int*>(fd);
  });
}

namespace {

using FileWrite = WriteFixture;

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

}  // namespace
}  // namespace velm
