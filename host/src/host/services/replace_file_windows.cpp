#include <windows.h>

#include <cstring>
#include <random>

#include "context/system_error.hpp"
#include "context/wide_text.hpp"
#include "host/services/replace_file.hpp"

namespace velm {
namespace {

std::string systemText(DWORD error) { return systemErrorMessage(static_cast<int>(error)); }

Failure openFailure(const std::string& path, DWORD error) { return velm::openFailure(path, systemText(error)); }

Failure writeFailure(const std::string& path, DWORD error) { return velm::writeFailure(path, systemText(error)); }

// Holds a handle and closes it when it goes.
struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE opened) : value(opened) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  bool valid() const { return value != INVALID_HANDLE_VALUE; }
  void close() {
    if (valid()) CloseHandle(value);
    value = INVALID_HANDLE_VALUE;
  }
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What stands at a path, not followed when it is a reparse point (a link or a junction).
struct Standing {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool reparsePoint = false;
  bool folder = false;
  bool readOnly = false;
};

Standing standingOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
          (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0};
}

bool identityOf(HANDLE handle, Standing& out) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  out = standingOf(info);
  return true;
}

HANDLE openUnfollowed(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The path of what the handle names, as the system resolved it.
std::string finalPathOf(HANDLE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return narrow(buffer);
    }
    buffer.resize(length);
  }
}

// The path the system resolves `path` to, through every link and junction.
std::string finalPathOf(const std::wstring& path) {
  Handle followed(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return followed.valid() ? finalPathOf(followed.value) : std::string();
}

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

// The folder a file path names its file in: "." for a bare name, "C:\" for a file at a drive's
// root.
std::string folderOf(const std::string& path) {
  const auto slash = lastSeparator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = lastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::wstring inFolder(const std::string& folder, const std::string& name) {
  const bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  return widen(folder + (separated ? "" : "\\") + name);
}

// The folder that `path` resolves to now, through every link and junction on the way: by volume
// and file id, the 128-bit id where the file system has one.
FolderIdentity folderIdentityOf(HANDLE folder) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(folder, FileIdInfo, &id, sizeof id)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    static_assert(sizeof id.FileId.Identifier == sizeof low + sizeof high);
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    return {true, id.VolumeSerialNumber, low, high};
  }
  Standing standing;
  if (!identityOf(folder, standing)) return {};
  return {true, standing.device, standing.inode, 0};
}

FolderIdentity folderIdentityAt(const std::string& path) {
  Handle folder(CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  Standing standing;
  if (!folder.valid() || !identityOf(folder.value, standing) || !standing.folder) return {};
  return folderIdentityOf(folder.value);
}

bool isFolder(HANDLE folder, const FolderIdentity& expected) {
  const FolderIdentity now = folderIdentityOf(folder);
  return expected.known && now.known && now.device == expected.device && now.inode == expected.inode &&
         now.inodeHigh == expected.inodeHigh;
}

// After a write: the path names the file it made, in the same folder.
void nowNames(ChosenFile& chosen, const Standing& file) {
  chosen.existed = true;
  chosen.link = false;
  chosen.device = file.device;
  chosen.inode = file.inode;
  chosen.linkText.clear();
}

bool sameFile(const Standing& standing, const ChosenFile& chosen) {
  return standing.device == chosen.device && standing.inode == chosen.inode;
}

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND; }

// What stands at the target now (nothing: the write creates the file), checked against what the
// dialog returned; fails when the write must not go on.
Result<std::optional<Standing>> checkLastComponent(const std::wstring& target, const std::string& path,
                                                   const ChosenFile* chosen) {
  Handle entry(openUnfollowed(target, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING));
  if (!entry.valid()) {
    const DWORD error = GetLastError();
    if (!missing(error)) return openFailure(path, error);
    return std::optional<Standing>();  // nothing there (any more)
  }
  Standing standing;
  if (!identityOf(entry.value, standing)) return openFailure(path, GetLastError());
  // Something came where the dialog found nothing, or took the chosen file's place.
  if (chosen && (!chosen->existed || standing.reparsePoint || !sameFile(standing, *chosen))) return forbiddenPath(path);
  if (standing.reparsePoint || standing.folder) return openFailure(path, ERROR_ACCESS_DENIED);
  return std::optional<Standing>(standing);
}

class HandleSink final : public ContentSink {
public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  int write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data() + done, piece, &written, nullptr)) return static_cast<int>(GetLastError());
      done += written;
    }
    return 0;
  }

private:
  HANDLE handle_;
};

// Removes what killed replacements of `name` left: only our own temporary names, only plain
// files, and none that a running replacement still holds open (it opens its temporary file for
// itself alone). What is opened must be the name itself: a link that a system shows as a plain
// file (wine shows the host's links so, and deletes what they point to) is left alone.
void removeStaleTemporaries(HANDLE folderHandle, const std::string& folder, const std::string& name) {
  const std::string folderPath = finalPathOf(folderHandle);
  if (folderPath.empty()) return;
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = inFolder(folder, ".*.tmp");
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string candidate = narrow(found.cFileName);
    if (!isTemporaryNameOf(candidate, name)) continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    Handle held(openUnfollowed(inFolder(folder, candidate), DELETE | FILE_READ_ATTRIBUTES, 0, OPEN_EXISTING));
    if (!held.valid()) continue;  // a replacement at work, or not ours to remove
    Standing standing;
    if (!identityOf(held.value, standing) || standing.reparsePoint || standing.folder) continue;
    if (finalPathOf(held.value) != narrow(inFolder(folderPath, candidate))) continue;
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(held.value, FileDispositionInfo, &dispose, sizeof dispose);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

Result<void> appendToFile(const std::wstring& target, const std::string& path, const ContentFeed& feed,
                          const WriteOptions& options, ChosenFile* chosen) {
  const auto standing = checkLastComponent(target, path, chosen);
  if (!standing) return standing.failure();
  const DWORD disposition = options.createNew ? CREATE_NEW : options.create ? OPEN_ALWAYS : OPEN_EXISTING;
  Handle file(CreateFileW(target.c_str(), FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                          nullptr, disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return openFailure(path, GetLastError());
  Standing opened;
  if (!identityOf(file.value, opened)) return openFailure(path, GetLastError());
  if (opened.reparsePoint) return forbiddenPath(path);
  if (chosen && *standing && (opened.device != (*standing)->device || opened.inode != (*standing)->inode))
    return forbiddenPath(path);
  LARGE_INTEGER before{};
  GetFileSizeEx(file.value, &before);
  LARGE_INTEGER end{};
  SetFilePointerEx(file.value, LARGE_INTEGER{}, nullptr, FILE_END);
  const WriteFailure failWrite = [&path](int error) { return writeFailure(path, static_cast<DWORD>(error)); };
  HandleSink sink(file.value);
  Result<void> fed = feed(sink, failWrite);
  if (fed && !FlushFileBuffers(file.value)) fed = writeFailure(path, GetLastError());
  if (!fed) {
    // Drop a partial tail.
    if (SetFilePointerEx(file.value, before, &end, FILE_BEGIN) && SetEndOfFile(file.value))
      FlushFileBuffers(file.value);
    return fed;
  }
  if (chosen) nowNames(*chosen, opened);
  return {};
}

}  // namespace

ChosenFile chosenFileAt(const std::string& path) {
  const std::wstring wide = widen(path);
  Handle entry(openUnfollowed(wide, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING));
  ChosenFile chosen;
  chosen.folder = folderIdentityAt(folderOf(path));
  Standing standing;
  if (!entry.valid() || !identityOf(entry.value, standing)) return chosen;
  chosen.existed = true;
  chosen.link = standing.reparsePoint;
  chosen.device = standing.device;
  chosen.inode = standing.inode;
  if (chosen.link) {
    chosen.linkText = finalPathOf(wide);
    if (!chosen.linkText.empty()) chosen.linkedFolder = folderIdentityAt(folderOf(chosen.linkText));
  }
  return chosen;
}

Result<void> replaceFileContents(const std::string& path, const ContentFeed& feed, const WriteOptions& options,
                                 ChosenFile* chosen) {
  // A link the user chose is written through: it stands for the file it names, as before.
  std::string targetPath = path;
  ChosenFile* checked = chosen;
  const FolderIdentity* expectedFolder = chosen ? &chosen->folder : nullptr;
  if (chosen && chosen->link) {
    // The link itself must still stand in the folder the dialog returned it in.
    Handle linkFolder(CreateFileW(widen(folderOf(path)).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!linkFolder.valid()) return openFailure(path, GetLastError());
    if (!isFolder(linkFolder.value, chosen->folder)) return forbiddenPath(path);
    expectedFolder = &chosen->linkedFolder;
  }
  if (!chosen || chosen->link) {
    const ChosenFile now = chosenFileAt(path);
    if (chosen &&
        (!now.link || now.device != chosen->device || now.inode != chosen->inode || now.linkText != chosen->linkText))
      return forbiddenPath(path);
    if (now.link && !now.linkText.empty()) targetPath = now.linkText;
    checked = nullptr;
  }

  const std::string folder = folderOf(targetPath);
  const std::string name = nameOf(targetPath);
  const std::wstring target = inFolder(folder, name);
  // The folder stays open for the whole write, without delete sharing: it cannot be renamed or
  // removed while the new file is made and moved into it.
  Handle folderHandle(CreateFileW(widen(folder).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folderHandle.valid()) return openFailure(path, GetLastError());
  // The folder the path leads to now must be the one it led to when the dialog returned it: a
  // folder (or one above it) swapped for a link, a junction or another folder is not written.
  // Held open without delete sharing, neither it nor a folder above it can be renamed until the
  // write is done.
  if (expectedFolder && !isFolder(folderHandle.value, *expectedFolder)) return forbiddenPath(path);
  if (options.append) return appendToFile(target, path, feed, options, checked);

  const auto standing = checkLastComponent(target, path, checked);
  if (!standing) return standing.failure();
  const bool exists = standing->has_value();
  if (exists && options.createNew) return openFailure(path, ERROR_FILE_EXISTS);
  if (!exists && !options.create && !options.createNew) return openFailure(path, ERROR_FILE_NOT_FOUND);
  if (exists) {
    // The target must be writable by us, as it would have to be for writing it in place: a file
    // that another program holds open without sharing it for writing, or a read-only one, fails
    // here and stays as it is. The attribute is asked for itself, since an administrator's open
    // (and wine's, run by root) may pass where the move would not.
    if ((*standing)->readOnly) return openFailure(path, ERROR_ACCESS_DENIED);
    Handle probe(openUnfollowed(target, GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING));
    if (!probe.valid()) return openFailure(path, GetLastError());
    Standing opened;
    if (!identityOf(probe.value, opened)) return openFailure(path, GetLastError());
    if (opened.reparsePoint ||
        (checked && (opened.device != (*standing)->device || opened.inode != (*standing)->inode)))
      return forbiddenPath(path);
  }

  // The temporary file is held open for this write alone until it has been moved into place, so
  // another write's clean-up leaves it be; delete sharing lets the move take it while it is open.
  std::random_device random;
  std::wstring temporary;
  Handle file(INVALID_HANDLE_VALUE);
  for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
    temporary = inFolder(folder, temporaryNameOf(name, random()));
    file.value = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS) return openFailure(path, GetLastError());
  }
  if (!file.valid()) return openFailure(path, ERROR_FILE_EXISTS);

  const auto fail = [&](Failure failure) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(file.value, FileDispositionInfo, &dispose, sizeof dispose);
    return failure;
  };
  const WriteFailure failWrite = [&path](int error) { return writeFailure(path, static_cast<DWORD>(error)); };

  HandleSink sink(file.value);
  if (const auto fed = feed(sink, failWrite); !fed) return fail(fed.failure());
  if (!FlushFileBuffers(file.value)) return fail(writeFailure(path, GetLastError()));
  Standing written;
  identityOf(file.value, written);

  // Onto the target's name in one step, durable before it returns.
  const DWORD moveFlags = MOVEFILE_WRITE_THROUGH | (options.createNew ? 0 : MOVEFILE_REPLACE_EXISTING);
  if (!MoveFileExW(temporary.c_str(), target.c_str(), moveFlags)) {
    const DWORD error = GetLastError();
    const bool refused = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || error == ERROR_ACCESS_DENIED ||
                         error == ERROR_SHARING_VIOLATION;
    return fail(refused ? openFailure(path, error) : writeFailure(path, error));
  }
  file.close();
  if (checked) nowNames(*checked, written);
  removeStaleTemporaries(folderHandle.value, folder, name);
  return {};
}

}  // namespace velm
