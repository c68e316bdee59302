#include "host/services/allowed_paths.hpp"

#include <utility>

namespace velm {

void AllowedPaths::add(std::string path) {
  std::lock_guard guard(lock_);
  paths_.insert(std::move(path));
}

bool AllowedPaths::contains(std::string_view path) const {
  std::lock_guard guard(lock_);
  return paths_.find(path) != paths_.end();
}

bool AllowedPaths::empty() const {
  std::lock_guard guard(lock_);
  return paths_.empty();
}

}  // namespace velm
