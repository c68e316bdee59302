#pragma once

#include <vector>

namespace velm {

// An entry of the web view's own context menu, as the editor judges it.
enum class MenuEntryKind {
  editing,  // edits text: copy, cut, paste, select all, …
  other,    // anything else: going back or forward, reloading, new windows, saving, inspecting
  separator,
};

// For each entry, whether the menu keeps it: the editing entries, and a separator only where it
// stands between two kept entries (one for a row of them). A menu left with nothing is not
// shown at all.
std::vector<bool> keptMenuEntries(const std::vector<MenuEntryKind>& entries);

}  // namespace velm
