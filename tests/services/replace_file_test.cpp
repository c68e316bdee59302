// Replacing a file's contents safely: a failure part-way keeps the old file and leaves no
// temporary file; a replaced file keeps its permission bits.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host/services/file_write.hpp"
#include "host/services/replace_file.hpp"
#include "outcome.hpp"
#include "temp_folder.hpp"

namespace velm {
namespace {

// The span points into the text's own storage, so the text must outlive every use of the span.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Runs `body` in a forked child and hands back what it returned, so that process-wide limits
// and identities set for the test stay in the child.
std::string inChild(const std::function<std::string()>& body) {
  // The pipe carries the text that `body` returns from the child back to the parent.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  // The child closes the read end and writes its result. `_exit` then ends it without running the
  // exit handlers or static destructors it inherited from the parent.
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string result = body();
    [[maybe_unused]] const auto written = ::write(pipeFds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // The parent closed its write end first, so the read loop ends once the child's copy closes at
  // exit.
  std::string result;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that crashed or was killed still yields whatever text arrived, but the test fails
  // here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended abnormally";
  return result;
}

// Runs `write` in a child whose files cannot grow past 4 KiB, so that a write fails part-way as
// it would on a full disk.
std::string underFileSizeLimit(const std::function<std::string()>& write) {
  return inChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, growing a file past this 4096-byte soft and hard limit makes the write
    // return an error, reported as "File too large", instead of killing the child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return write();
  });
}

// The mask keeps the permission bits plus setuid, setgid and sticky. If stat fails, the zeroed
// struct gives 0.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Writing 64 KiB under the 4 KiB limit fails part-way. The folder must then hold only the original
// file, with no temporary left beside it.
TEST(ReplaceFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const std::string target = folder.file("report.pdf");
  writeText(target, "the signed original");
  const std::string stamped(64 * 1024, 'x');

  const std::string failure =
      underFileSizeLimit([&] { return outcome(replaceFileContents(target, bytesOf(stamped))); });

  EXPECT_EQ(failure, "failed to write bytes to file at path: " + target + " with error: File too large");
  EXPECT_EQ(readText(target), "the signed original");
  EXPECT_EQ(folder.names(), std::set<std::string>{"report.pdf"});
}

TEST(ReplaceFile, AReplacedFileKeepsItsPermissionBits) {
  TempFolder folder;
  const std::string target = folder.file("report.pdf");
  writeText(target, "old");
  ::chmod(target.c_str(), 0640);
  ASSERT_EQ(outcome(replaceFileContents(target, bytesOf("new"))), "ok");
  EXPECT_EQ(readText(target), "new");
  EXPECT_EQ(modeOf(target), 0640u);
}

// The folder is opened to everyone, so the refusal can only come from the file's own 0444 mode.
TEST(ReplaceFile, AReadOnlyTargetIsRefusedAndKept) {
  TempFolder folder;
  ::chmod(folder.path().c_str(), 0777);
  const std::string target = folder.file("locked.pdf");
  writeText(target, "keep me");
  ::chmod(target.c_str(), 0444);
  AllowedPaths allowed;
  allowed.add(target);
  BridgeRequest request;
  request.headers = {{"path", target}};
  request.contentType = "application/octet-stream";
  request.body = {'n', 'e', 'w'};

  // Root may write any file, so the write runs as an ordinary user.
  const std::string failure = inChild([&] {
    // The group is dropped before the user, because once setuid succeeds the process could no
    // longer change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("setuid failed");
    return outcome(writeFileRequest(request, allowed));
  });

  // The refusal happens at open time, before any byte is written.
  EXPECT_EQ(failure, "failed to open file at path: " + target + " with error: Permission denied");
  EXPECT_EQ(readText(target), "keep me");
  EXPECT_EQ(folder.names(), std::set<std::string>{"locked.pdf"});
}

// The loop appends words until the name reaches at least 240 bytes, then adds ".pdf". Afterwards
// that name must be the folder's only entry.
TEST(ReplaceFile, ReplacesAFileWhoseNameIsNearTheLengthLimit) {
  TempFolder folder;
  std::string name;
  while (name.size() < 240) name += "Prüfung ";
  name += ".pdf";
  const std::string target = folder.file(name);
  writeText(target, "old");
  ASSERT_EQ(outcome(replaceFileContents(target, bytesOf("new"))), "ok");
  EXPECT_EQ(readText(target), "new");
  EXPECT_EQ(folder.names(), std::set<std::string>{name});
}

// The new contents land in the file the link names, and the link itself stays a symbolic link.
TEST(ReplaceFile, WritesThroughALinkToTheFileItNames) {
  TempFolder folder;
  const std::string real = folder.file("real.pdf");
  const std::string link = folder.file("link.pdf");
  writeText(real, "old");
  ::symlink(real.c_str(), link.c_str());
  ASSERT_EQ(outcome(replaceFileContents(link, bytesOf("new"))), "ok");
  EXPECT_EQ(readText(real), "new");
  struct stat st {};
  ::lstat(link.c_str(), &st);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Append adds to the old contents, createNew refuses an existing file, and create set to false
// refuses a missing file without making it. Mode sets 0600 on a newly created file.
TEST(ReplaceFile, HonoursTheWriteOptions) {
  TempFolder folder;
  const std::string existing = folder.file("existing.pdf");
  const std::string missing = folder.file("missing.pdf");
  writeText(existing, "old");

  WriteOptions append;
  append.append = true;
  EXPECT_EQ(outcome(replaceFileContents(existing, bytesOf("+more"), append)), "ok");
  EXPECT_EQ(readText(existing), "old+more");

  WriteOptions createNew;
  createNew.createNew = true;
  EXPECT_EQ(outcome(replaceFileContents(existing, bytesOf("x"), createNew)),
            "failed to open file at path: " + existing + " with error: File exists");
  EXPECT_EQ(readText(existing), "old+more");

  WriteOptions mustExist;
  mustExist.create = false;
  EXPECT_EQ(outcome(replaceFileContents(missing, bytesOf("x"), mustExist)),
            "failed to open file at path: " + missing + " with error: No such file or directory");
  EXPECT_EQ(folder.names(), std::set<std::string>{"existing.pdf"});

  WriteOptions mode;
  mode.mode = 0600;
  EXPECT_EQ(outcome(replaceFileContents(missing, bytesOf("fresh"), mode)), "ok");
  EXPECT_EQ(readText(missing), "fresh");
  EXPECT_EQ(modeOf(missing), 0600u);
}

// An append that fails part-way under the size limit must take back the bytes it added, leaving
// exactly "head".
TEST(ReplaceFile, AFailedAppendTakesBackItsPartialTail) {
  TempFolder folder;
  const std::string target = folder.file("log.pdf");
  writeText(target, "head");
  const std::string tail(64 * 1024, 't');
  const std::string failure = underFileSizeLimit([&] {
    WriteOptions append;
    append.append = true;
    return outcome(replaceFileContents(target, bytesOf(tail), append));
  });
  EXPECT_EQ(failure, "failed to write bytes to file at path: " + target + " with error: File too large");
  EXPECT_EQ(readText(target), "head");
}

}  // namespace
}  // namespace velm
