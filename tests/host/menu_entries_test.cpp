// Which entries of the web view's own context menu stay: the editing ones, with separators only
// between them.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "host/menu_entries.hpp"

namespace velm {
namespace {

// A menu written as letters: e an editing entry, o any other, | a separator.
std::vector<MenuEntryKind> menu(const std::string& entries) {
  std::vector<MenuEntryKind> kinds;
  for (char c : entries)
    kinds.push_back(c == 'e' ? MenuEntryKind::editing : c == 'o' ? MenuEntryKind::other : MenuEntryKind::separator);
  return kinds;
}

std::string kept(const std::string& entries) {
  const auto keep = keptMenuEntries(menu(entries));
  std::string left;
  for (std::size_t at = 0; at < entries.size(); ++at)
    if (keep[at]) left += entries[at];
  return left;
}

TEST(MenuEntries, KeepEditingWithSeparatorsOnlyBetween) {
  // [menu, what is left]
  const std::pair<std::string, std::string> cases[] = {
      {"ooo|o", ""},  // a page's menu (back, forward, reload | inspect): none opens
      {"", ""},
      {"e|e", "e|e"},
      {"|e|", "e"},      // no separator at either end
      {"e||e", "e|e"},   // one for a row
      {"e|o|e", "e|e"},  // nor two left side by side by a dropped item
      {"oe|oo|eo|", "e|e"},
      {"eoe", "ee"},
      {"e|oo", "e"},
  };
  for (const auto& [entries, left] : cases) EXPECT_EQ(kept(entries), left) << entries;
}

}  // namespace
}  // namespace velm
