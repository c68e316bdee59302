// The grant of window main as data, and the matching rules the check relies on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "context/permissions.hpp"

namespace velm {
namespace {

TEST(GrantTable, GrantsEachOperationOnceToWindowMainOnTheLocalOrigin) {
  const GrantTable& table = mainWindowGrantTable();
  EXPECT_EQ(table.allowed.size(), 96u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.operationScopes.empty());
  EXPECT_TRUE(table.moduleScopes.empty());
  EXPECT_FALSE(table.checkApplicationOperations);

  std::map<std::string, int> perModule;
  for (const auto& [name, entries] : table.allowed) {
    const auto split = splitCommand(name);
    ASSERT_TRUE(split) << name;
    ++perModule[std::string(split->module)];
    ASSERT_EQ(entries.size(), 1u) << name;
    EXPECT_EQ(entries[0].windowPatterns, std::vector<std::string>{"main"}) << name;
    EXPECT_TRUE(entries[0].webviewPatterns.empty()) << name;
    EXPECT_TRUE(entries[0].origin.local) << name;
    EXPECT_FALSE(entries[0].scope) << name;
  }
  const std::map<std::string, int> expected{
      {"app", 8},  {"dialog", 1}, {"event", 4},     {"fs", 3},   {"image", 5},    {"menu", 22},
      {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(perModule, expected);
}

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
  struct Case { const char* pattern; const char* text; bool matches; };
  const Case cases[] = {
      {"main", "main", true},       {"main", "mainx", false},    {"main", "xmain", false},
      {"main", "", false},          {"*", "", true},             {"*", "anything", true},
      {"ma*", "main", true},        {"*in", "main", true},       {"m*n", "main", true},
      {"m?in", "main", true},       {"m?in", "min", false},      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},   {"\\*", "*", true},          {"\\*", "x", false},
      {"https://*.example/*", "https://a.example/page", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(globMatches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(LocalOrigin, CountsOnlyPagesOfTheLocalOrigin) {
  struct Case { const char* url; bool local; };
  const Case cases[] = {
      {"velm://localhost/index.html", true},  {"velm://localhost", true},
      {"velm://localhost/?a=1", true},        {"velm://localhost#top", true},
      {"velm://localhost.evil/index.html", false}, {"velm://localhost:8080/", false},
      {"velm://other/index.html", false},     {"https://localhost/index.html", false},
      {"velm-ipc://localhost/", false},       {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLocalPageUrl(c.url), c.local) << c.url;
}

}  // namespace
}  // namespace velm
