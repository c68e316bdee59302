#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "context/result.hpp"

namespace velm {

struct WriteOptions {
  bool append = false;
  bool create = true;                 // create the file when it is missing
  bool createNew = false;             // refuse a file that exists already
  std::optional<std::uint32_t> mode;  // permission bits of a file this write creates
};

// A folder by device and inode (on Windows by volume and file index), as its path resolved when
// the save dialog returned a file in it. A folder (or one above it) that is later swapped for a
// link or another folder resolves to another identity, so a write through the old path cannot
// land elsewhere.
struct FolderIdentity {
  bool known = false;  // false: the folder did not exist then
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t inodeHigh = 0;  // the upper half of a 128-bit file id (Windows); 0 elsewhere
};

// What a path named when the save dialog returned it: nothing, a file (by device and inode; on
// Windows by volume and file index), or a link that the user chose in the dialog (by the link's
// own identity and by what it points to, since a new link may get the identity of the one it
// replaced); and the folder it stood in, and for a link the folder of the file that the link named.
struct ChosenFile {
  bool existed = false;
  bool link = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string linkText;
  FolderIdentity folder;
  FolderIdentity linkedFolder;
};
ChosenFile chosenFileAt(const std::string& path);

// The open temporary file that a feed writes the new content into.
class ContentSink {
public:
  virtual ~ContentSink() = default;
  // Every byte, across short writes; 0, or the system's error code.
  virtual int write(std::span<const std::uint8_t> bytes) = 0;
};

// Feeds the new content into the sink: all of it, or it fails. `writeFailure` gives the failure
// of a write that failed with a system error code.
using WriteFailure = std::function<Failure(int error)>;
using ContentFeed = std::function<Result<void>(ContentSink& sink, const WriteFailure& writeFailure)>;
// The feed of bytes held in memory.
ContentFeed bytesFeed(std::span<const std::uint8_t> bytes);

// Writes the content as the whole content of `path` (or appends it). The new content goes to a
// temporary file beside the target, is flushed to the disk and only then moved over the target,
// so a failure part-way (disk full, device gone, a body that breaks off) leaves the old file as
// it was. A replaced file keeps its permission bits. The folder is opened once and the file is
// reached through it without following a link in its last component.
//
// With `chosen`, the folder must still be the one the dialog returned the path in, and the last
// component what stood there: a folder swapped for a link or another folder, a link that took
// the place of the chosen file, or another file, is refused with "forbidden path: " + path; a
// link the user chose is written through, into the folder it named then. After a successful
// write `chosen` names the new file. Without it, a link is written through as one the user chose.
//
// A successful replacement also removes the temporary files that earlier, killed writes of the
// same target left behind.
Result<void> replaceFileContents(const std::string& path, const ContentFeed& feed, const WriteOptions& options = {},
                                 ChosenFile* chosen = nullptr);
Result<void> replaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                                 const WriteOptions& options = {}, ChosenFile* chosen = nullptr);

// Whether `name` is one of the temporary names a replacement of the file `target` uses.
bool isTemporaryNameOf(std::string_view name, std::string_view target);

// A temporary name for a replacement of `target`: "." + the name (shortened when long) + "." +
// eight hexadecimal digits + ".tmp", the digits from `suffix`.
std::string temporaryNameOf(std::string_view target, std::uint32_t suffix);

// The failure texts the file write answers with.
Failure openFailure(const std::string& path, const std::string& systemText);
Failure writeFailure(const std::string& path, const std::string& systemText);
Failure forbiddenPath(const std::string& path);

}  // namespace velm
