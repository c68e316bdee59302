#include "host/services/replace_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>

namespace velm {
namespace {

std::string systemText(int error) { return std::system_category().message(error); }

std::string openFailure(const std::string& path, int error) {
  return "failed to open file at path: " + path + " with error: " + systemText(error);
}

std::string writeFailure(const std::string& path, int error) {
  return "failed to write bytes to file at path: " + path + " with error: " + systemText(error);
}

// Every byte, across short writes and interruptions. Returns 0 or the errno.
int writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int closeFd(int fd) { return ::close(fd) == 0 ? 0 : errno; }

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link is written through, as opening it would: the file it points to is the one replaced.
std::string resolveLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// The temporary name adds a dot and a suffix; a long name is shortened (at a character boundary)
// so that the temporary file stays within the file system's name limit.
std::string temporaryStem(std::string name) {
  constexpr std::size_t kLongest = 200;
  if (name.size() <= kLongest) return name;
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0u) == 0x80u) --cut;
  name.resize(cut);
  return name;
}

void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename is durable only once its folder is; nothing to undo if this fails
  ::close(fd);
}

std::optional<std::string> appendToFile(const std::string& path, std::span<const std::uint8_t> bytes,
                                        const WriteOptions& options) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  if (options.createNew) flags |= O_CREAT | O_EXCL;
  else if (options.create) flags |= O_CREAT;
  const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(options.mode.value_or(0666)));
  if (fd < 0) return openFailure(path, errno);
  struct stat st {};
  const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  int error = writeAll(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error != 0 && before >= 0 && ::ftruncate(fd, before) == 0) ::fsync(fd);  // drop a partial tail
  const int closed = closeFd(fd);
  if (error == 0) error = closed;
  if (error != 0) return writeFailure(path, error);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> replaceFileContents(const std::string& path,
                                               std::span<const std::uint8_t> bytes,
                                               const WriteOptions& options) {
  if (options.append) return appendToFile(path, bytes, options);

  const std::string target = resolveLink(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && options.createNew) return openFailure(path, EEXIST);
  if (!exists && errno != ENOENT) return openFailure(path, errno);
  if (!exists && !options.create && !options.createNew) return openFailure(path, ENOENT);
  if (exists) {
    // The target must be writable by us, as it would have to be for writing it in place.
    const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return openFailure(path, errno);
    ::close(probe);
  }

  const std::string folder = folderOf(target);
  const std::string stem = folder + "/." + temporaryStem(nameOf(target)) + ".";
  const mode_t createMode = static_cast<mode_t>(options.mode.value_or(0666));
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x.tmp", random());
    temporary = stem + suffix;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0 && errno != EEXIST) return openFailure(path, errno);
  }
  if (fd < 0) return openFailure(path, EEXIST);

  const auto fail = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return writeFailure(path, error);
  };

  if (exists) {
    // Best effort: an ordinary user cannot hand a file to another owner and keeps its own.
    [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
    [[maybe_unused]] const int moded = ::fchmod(fd, existing.st_mode & 07777);
  }
  if (const int error = writeAll(fd, bytes); error != 0) return fail(error);
  if (::fsync(fd) != 0) return fail(errno);
  const int closed = closeFd(fd);
  fd = -1;
  if (closed != 0) return fail(closed);

  const unsigned int renameFlags = options.createNew ? RENAME_NOREPLACE : 0;
  int renamed = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), renameFlags);
  if (renamed != 0 && errno == EINVAL && renameFlags != 0) {
    // A file system without no-replace renames: a hard link refuses an existing name just as well.
    renamed = ::link(temporary.c_str(), target.c_str());
    if (renamed == 0) ::unlink(temporary.c_str());
  }
  if (renamed != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return error == EEXIST ? openFailure(path, error) : writeFailure(path, error);
  }
  syncFolder(folder);
  return std::nullopt;
}

}  // namespace velm
