#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace velm {

// The paths that the save dialog returned in this run: the only ones the file write accepts.
// Each entry is one exact file; entries are never removed and never stored.
class AllowedPaths {
public:
  void add(std::string path);
  bool contains(std::string_view path) const;
  bool empty() const;

private:
  mutable std::mutex lock_;
  std::set<std::string, std::less<>> paths_;
};

}  // namespace velm
