// The grant of window main as data, and the matching rules the check relies on.
#include <gtest/gtest.h>

#include <string>

#include "context/permissions.hpp"

namespace velm {
namespace {

// Whatever the table allows, only window main's own local page may call it: no grant reaches
// another window, a remote page or a scope of its own.
TEST(GrantTable, GrantsOnlyWindowMainOnTheLocalOrigin) {
  const GrantTable& table = mainWindowGrantTable();
  EXPECT_TRUE(table.operationScopes.empty());
  EXPECT_TRUE(table.moduleScopes.empty());
  EXPECT_FALSE(table.checkApplicationOperations);
  // ASSERT rather than EXPECT, because on an empty table the loop below would pass without
  // checking any entry.
  ASSERT_FALSE(table.allowed.empty());
  for (const auto& [name, entries] : table.allowed) {
    // Every granted name must split into a module and an operation; the failing name is streamed
    // into the message so it can be found.
    ASSERT_TRUE(splitCommand(name)) << name;
    // Exactly one entry per name, so the checks on entries[0] cover the whole grant for that name.
    ASSERT_EQ(entries.size(), 1u) << name;
    EXPECT_EQ(entries[0].windowPatterns, std::vector<std::string>{"main"}) << name;
    EXPECT_TRUE(entries[0].webviewPatterns.empty()) << name;
    EXPECT_TRUE(entries[0].origin.local) << name;
    EXPECT_FALSE(entries[0].scope) << name;
  }
}

// The first list uses the plugin:module|operation form the bridge sends. The second holds near
// names in the same form that must stay out of the grant, such as the getter title kept apart from
// set_title.
TEST(GrantTable, UsesTheBridgeFormOfFullNames) {
  const auto& allowed = mainWindowGrantTable().allowed;
  for (const char* name : {"plugin:dialog|save", "plugin:fs|write_file", "plugin:window|title",
                           "plugin:window|internal_toggle_maximize", "plugin:resources|close"}) {
    EXPECT_TRUE(allowed.count(name)) << name;
  }
  for (const char* name : {"plugin:dialog|message", "plugin:dialog|open", "plugin:fs|read_file",
                           "plugin:window|set_title", "plugin:dialog|ask"}) {
    EXPECT_FALSE(allowed.count(name)) << name;
  }
}

TEST(Glob, MatchesTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // Patterns must match the whole text. * spans any run of characters, including none; ? is
  // exactly one character; a backslash makes the next character literal. For example, a*b*c fails
  // on aXbYcZ because the text goes on past its last c.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "anything", true},
      {"ma*", "main", true},
      {"*in", "main", true},
      {"m*n", "main", true},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"https://*.example/*", "https://a.example/page", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(globMatches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(LocalOrigin, CountsOnlyPagesOfTheLocalOrigin) {
  struct Case {
    const char* url;
    bool local;
  };
  // Only scheme velm with host exactly localhost and no port counts. A path, query or fragment may
  // follow, but a host that merely starts with localhost, another scheme or an empty URL does not
  // count.
  const Case cases[] = {
      {"velm://localhost/index.html", true},
      {"velm://localhost", true},
      {"velm://localhost/?a=1", true},
      {"velm://localhost#top", true},
      {"velm://localhost.evil/index.html", false},
      {"velm://localhost:8080/", false},
      {"velm://other/index.html", false},
      {"https://localhost/index.html", false},
      {"velm-ipc://localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLocalPageUrl(c.url), c.local) << c.url;
}

}  // namespace
}  // namespace velm
