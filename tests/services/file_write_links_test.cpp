// The file write through a link the user chose on POSIX systems, and what the portable tests ask
// of the system.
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

bool removeEntry(const std::string& path, std::string& why) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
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
