#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velm {

struct WriteOptions {
  bool append = false;
  bool create = true;      // create the file when it is missing
  bool createNew = false;  // refuse a file that exists already
  std::optional<std::uint32_t> mode;  // permission bits of a file this write creates
};

// Writes `bytes` as the whole content of `path` (or appends them). The new content goes to a
// temporary file beside the target, is flushed to the disk and only then moved over the target,
// so a failure part-way (disk full, device gone) leaves the old file as it was. A replaced file
// keeps its permission bits. Returns the failure text, or nothing on success.
std::optional<std::string> replaceFileContents(const std::string& path,
                                               std::span<const std::uint8_t> bytes,
                                               const WriteOptions& options = {});

}  // namespace velm
