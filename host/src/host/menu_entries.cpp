/*
 * Marks the context-menu entries to keep in one pass: each editing entry, and a remembered
 * separator only once a later editing entry confirms it.
 */
#include "host/menu_entries.hpp"

#include <cstddef>

namespace velm {

std::vector<bool> keptMenuEntries(const std::vector<MenuEntryKind>& entries) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<bool> kept(entries.size(), false);
  bool afterItem = false;
  std::size_t pendingSeparator = kNone;  // the first separator after the last kept entry
  for (std::size_t at = 0; at < entries.size(); ++at) {
    if (entries[at] == MenuEntryKind::editing) {
      if (pendingSeparator != kNone) kept[pendingSeparator] = true;
      pendingSeparator = kNone;
      kept[at] = true;
      afterItem = true;
    } else if (entries[at] == MenuEntryKind::separator && afterItem && pendingSeparator == kNone) {
      pendingSeparator = at;
    }
  }
  return kept;
}

}  // namespace velm
