/*
 * One mutex guards the map, so the dialog's additions and the file write's lookups and updates may
 * come from different threads.
 */
#include "host/services/allowed_paths.hpp"

#include <utility>

namespace velm {

void AllowedPaths::add(std::string path) {
  // What stands at the path is read before the lock is taken; adding a path again replaces the
  // earlier reading.
  const ChosenFile file = chosenFileAt(path);
  std::lock_guard guard(lock_);
  paths_.insert_or_assign(std::move(path), file);
}

bool AllowedPaths::contains(std::string_view path) const {
  std::lock_guard guard(lock_);
  return paths_.find(path) != paths_.end();
}

bool AllowedPaths::empty() const {
  std::lock_guard guard(lock_);
  return paths_.empty();
}

std::optional<ChosenFile> AllowedPaths::chosen(std::string_view path) const {
  std::lock_guard guard(lock_);
  const auto found = paths_.find(path);
  if (found == paths_.end()) return std::nullopt;
  return found->second;
}

void AllowedPaths::update(std::string_view path, const ChosenFile& file) {
  std::lock_guard guard(lock_);
  // A path that is not on the list stays off it: update never adds.
  if (const auto found = paths_.find(path); found != paths_.end()) found->second = file;
}

}  // namespace velm
