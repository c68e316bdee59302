#include "host/services/replace_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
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

Failure openFailure(const std::string& path, int error) { return velm::openFailure(path, systemText(error)); }

Failure writeFailure(const std::string& path, int error) { return velm::writeFailure(path, systemText(error)); }

Failure forbidden(const std::string& path) { return forbiddenPath(path); }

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

bool sameFile(const struct stat& st, const ChosenFile& chosen) {
  return st.st_dev == chosen.device && st.st_ino == chosen.inode;
}

// What the link `name` in the folder `folder` (or AT_FDCWD) points to; empty when it is none.
std::string linkTextAt(int folder, const std::string& name) {
  char text[PATH_MAX];
  const ssize_t n = ::readlinkat(folder, name.c_str(), text, sizeof text);
  return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(n));
}

FolderIdentity folderIdentityAt(const std::string& folderPath) {
  struct stat st {};
  if (::stat(folderPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return {true, st.st_dev, st.st_ino};
}

// Whether the open folder is the one that stood at its path when the dialog returned the file.
bool isFolder(int folder, const FolderIdentity& expected) {
  struct stat st {};
  return expected.known && ::fstat(folder, &st) == 0 && st.st_dev == expected.device && st.st_ino == expected.inode;
}

// A link is written through, as opening it would: the file it points to is the one replaced.
std::string resolveLink(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// Every byte to `fd`, across short writes and interruptions. Returns 0 or the errno.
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

class DescriptorSink final : public ContentSink {
public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  int write(std::span<const std::uint8_t> bytes) override { return writeAll(fd_, bytes); }

private:
  int fd_;
};

// Holds a descriptor and closes it when it goes.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// What stands at `name` in the folder now (nothing: the write creates the file), checked against
// what the dialog returned; fails when the write must not go on.
Result<std::optional<struct stat>> checkLastComponent(int folder, const std::string& name, const std::string& path,
                                                      const ChosenFile* chosen) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return openFailure(path, errno);
    return std::optional<struct stat>();  // nothing there (any more)
  }
  // Something came where the dialog found nothing, or took the chosen file's place.
  if (chosen && (!chosen->existed || S_ISLNK(st.st_mode) || !sameFile(st, *chosen))) return forbidden(path);
  return std::optional<struct stat>(st);
}

// After a write: the path names the file it made, in the same folder.
void nowNames(ChosenFile& chosen, const struct stat& file) {
  chosen.existed = true;
  chosen.link = false;
  chosen.device = file.st_dev;
  chosen.inode = file.st_ino;
  chosen.linkText.clear();
}

// Removes what killed replacements of `name` left: only our own temporary names, only regular
// files of this user, and none that a running replacement still holds locked.
void removeStaleTemporaries(int folder, const std::string& name) {
  const int listed = ::dup(folder);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  ::rewinddir(dir);
  const uid_t self = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (!isTemporaryNameOf(candidate, name)) continue;
    Descriptor held(::openat(folder, candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (held.fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    if (::fstat(held.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != self) continue;
    if (::flock(held.fd, LOCK_EX | LOCK_NB) != 0) continue;  // a replacement at work
    if (::fstatat(folder, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
      continue;
    ::unlinkat(folder, candidate.c_str(), 0);
  }
  ::closedir(dir);
}

Result<void> appendToFile(int folder, const std::string& name, const std::string& path, const ContentFeed& feed,
                          const WriteOptions& options, ChosenFile* chosen) {
  const auto standing = checkLastComponent(folder, name, path, chosen);
  if (!standing) return standing.failure();
  int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
  if (options.createNew) flags |= O_CREAT | O_EXCL;
  else if (options.create) flags |= O_CREAT;
  Descriptor file(::openat(folder, name.c_str(), flags, static_cast<mode_t>(options.mode.value_or(0666))));
  if (file.fd < 0) return errno == ELOOP ? forbidden(path) : openFailure(path, errno);
  struct stat opened {};
  if (::fstat(file.fd, &opened) != 0) return openFailure(path, errno);
  if (chosen && *standing && (opened.st_dev != (*standing)->st_dev || opened.st_ino != (*standing)->st_ino))
    return forbidden(path);
  const off_t before = opened.st_size;
  const WriteFailure failWrite = [&path](int error) { return writeFailure(path, error); };
  DescriptorSink sink(file.fd);
  Result<void> fed = feed(sink, failWrite);
  if (fed && ::fsync(file.fd) != 0) fed = writeFailure(path, errno);
  if (!fed) {
    if (::ftruncate(file.fd, before) == 0) ::fsync(file.fd);  // drop a partial tail
    return fed;
  }
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) return writeFailure(path, errno);
  if (chosen) nowNames(*chosen, opened);
  return {};
}

}  // namespace

ChosenFile chosenFileAt(const std::string& path) {
  ChosenFile chosen;
  chosen.folder = folderIdentityAt(folderOf(path));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return chosen;
  chosen.existed = true;
  chosen.link = S_ISLNK(st.st_mode);
  chosen.device = st.st_dev;
  chosen.inode = st.st_ino;
  if (chosen.link) {
    chosen.linkText = linkTextAt(AT_FDCWD, path);
    chosen.linkedFolder = folderIdentityAt(folderOf(resolveLink(path)));
  }
  return chosen;
}

Result<void> replaceFileContents(const std::string& path, const ContentFeed& feed, const WriteOptions& options,
                                 ChosenFile* chosen) {
  // A link the user chose is written through: it stands for the file it names, as before.
  std::string target = path;
  ChosenFile* checked = chosen;
  const FolderIdentity* expectedFolder = chosen ? &chosen->folder : nullptr;
  if (chosen && chosen->link) {
    // The link itself, looked at in the folder that the dialog returned it in.
    Descriptor linkFolder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (linkFolder.fd < 0) return openFailure(path, errno);
    const std::string linkName = nameOf(path);
    struct stat st {};
    if (!isFolder(linkFolder.fd, chosen->folder) ||
        ::fstatat(linkFolder.fd, linkName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) ||
        !sameFile(st, *chosen) || linkTextAt(linkFolder.fd, linkName) != chosen->linkText)
      return forbidden(path);
    target = resolveLink(path);
    expectedFolder = &chosen->linkedFolder;
    checked = nullptr;
  } else if (!chosen) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) target = resolveLink(path);
  }

  const std::string folderPath = folderOf(target);
  const std::string name = nameOf(target);
  Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return openFailure(path, errno);
  // Everything below is reached through this descriptor, so the folder checked is the one written.
  if (expectedFolder && !isFolder(folder.fd, *expectedFolder)) return forbidden(path);
  if (options.append) return appendToFile(folder.fd, name, path, feed, options, checked);

  const auto standing = checkLastComponent(folder.fd, name, path, checked);
  if (!standing) return standing.failure();
  const bool exists = standing->has_value();
  struct stat existing {};
  if (exists) existing = **standing;
  if (exists && options.createNew) return openFailure(path, EEXIST);
  if (!exists && !options.create && !options.createNew) return openFailure(path, ENOENT);
  if (exists) {
    // The target must be writable by us, as it would have to be for writing it in place; a link
    // in its place now is not followed.
    Descriptor probe(::openat(folder.fd, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (probe.fd < 0) return errno == ELOOP ? forbidden(path) : openFailure(path, errno);
    struct stat opened {};
    if (::fstat(probe.fd, &opened) != 0) return openFailure(path, errno);
    if (checked && (opened.st_dev != existing.st_dev || opened.st_ino != existing.st_ino)) return forbidden(path);
    existing = opened;
  }

  const mode_t createMode = static_cast<mode_t>(options.mode.value_or(0666));
  std::random_device random;
  std::string temporary;
  Descriptor file(-1);
  for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
    temporary = temporaryNameOf(name, random());
    file.fd = ::openat(folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (file.fd < 0 && errno != EEXIST) return openFailure(path, errno);
  }
  if (file.fd < 0) return openFailure(path, EEXIST);
  // Held until the rename, so that another replacement's clean-up leaves this file alone.
  ::flock(file.fd, LOCK_EX);

  const auto fail = [&](Failure failure) {
    ::unlinkat(folder.fd, temporary.c_str(), 0);
    return failure;
  };
  const WriteFailure failWrite = [&path](int error) { return writeFailure(path, error); };

  if (exists) {
    // Best effort: an ordinary user cannot hand a file to another owner and keeps its own.
    [[maybe_unused]] const int owned = ::fchown(file.fd, existing.st_uid, existing.st_gid);
    [[maybe_unused]] const int moded = ::fchmod(file.fd, existing.st_mode & 07777);
  }
  DescriptorSink sink(file.fd);
  if (const auto fed = feed(sink, failWrite); !fed) return fail(fed.failure());
  if (::fsync(file.fd) != 0) return fail(writeFailure(path, errno));
  struct stat written {};
  ::fstat(file.fd, &written);

  const unsigned int renameFlags = options.createNew ? RENAME_NOREPLACE : 0;
  int renamed = ::renameat2(folder.fd, temporary.c_str(), folder.fd, name.c_str(), renameFlags);
  if (renamed != 0 && errno == EINVAL && renameFlags != 0) {
    // A file system without no-replace renames: a hard link refuses an existing name just as well.
    renamed = ::linkat(folder.fd, temporary.c_str(), folder.fd, name.c_str(), 0);
    if (renamed == 0) ::unlinkat(folder.fd, temporary.c_str(), 0);
  }
  if (renamed != 0) {
    const int error = errno;
    return fail(error == EEXIST ? openFailure(path, error) : writeFailure(path, error));
  }
  ::close(file.fd);  // flushed already; the content is on the disk under its name
  file.fd = -1;
  if (checked) nowNames(*checked, written);
  removeStaleTemporaries(folder.fd, name);
  ::fsync(folder.fd);  // the rename is durable only once its folder is; nothing to undo if this fails
  return {};
}

}  // namespace velm
