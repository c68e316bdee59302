#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/services/replace_file.hpp"

namespace velm {

// The paths that the save dialog returned in this run: the only ones the file write accepts.
// Each entry is one exact file, with what stood at the path when the dialog returned it (so a
// link or another file that takes its place later is not written through); entries are never
// removed and never stored.
class AllowedPaths {
public:
  // Remembers `path` with what stands there now.
  void add(std::string path);
  bool contains(std::string_view path) const;
  bool empty() const;

  // What the path named when it was added, or as the last write through it left it.
  std::optional<ChosenFile> chosen(std::string_view path) const;
  // After a write: the path now names the file that the write made.
  void update(std::string_view path, const ChosenFile& file);

private:
  mutable std::mutex lock_;
  std::map<std::string, ChosenFile, std::less<>> paths_;
};

}  // namespace velm
