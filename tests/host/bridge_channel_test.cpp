// The head of a message-channel message: its command and key, read from the front of its text
// without reading what follows the key.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "host/bridge_channel.hpp"

namespace velm {
namespace {

// The command and key a case expects; either one is empty when the reader stops before reaching
// it.
struct ExpectedHead {
  std::string command;
  std::string key;
};

struct HeadCase {
  const char* what;
  std::string text;
  // Whether the text is only the front of a message: running out of text then ends the head
  // instead of making it invalid, as the unfinished-whole-text case shows.
  bool cut;
  std::optional<ExpectedHead> expected;  // nullopt: no message
};

TEST(ChannelHead, IsReadUpToTheKeyAndNoFurther) {
  // Two hundred thousand brackets, to show that nesting after the key is never read while the same
  // nesting before the key is refused.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Members are read in order only up to the key. A command written after the key stays empty, and
  // a key inside a nested member does not count. A command or key that is not a string makes the
  // whole head invalid, and so does nesting too deep before the key.
  const HeadCase cases[] = {
      {"as the bridge script writes it", R"({"command":"plugin:app|name","key":"K","headers":[],"payload":{}})", false,
       ExpectedHead{"plugin:app|name", "K"}},
      {"escapes in the key", R"({"command":"c","key":"a\"b\\c\u0041"})", false, ExpectedHead{"c", "a\"b\\cA"}},
      {"the key first: the command is left to the whole message", R"({"key":"K","command":"c"})", false,
       ExpectedHead{"", "K"}},
      {"what follows the key is not read, however broken", R"({"command":"c","key":"K","payload":[1,,)", true,
       ExpectedHead{"c", "K"}},
      {"nor however deep", R"({"command":"c","key":"K","payload":)" + deep + "}", false, ExpectedHead{"c", "K"}},
      {"members before the key are passed over", R"({"headers":[["a","b"]],"n":1.5,"x":null,"command":"c","key":"K"})",
       false, ExpectedHead{"c", "K"}},
      {"a key inside another member is not the message's", R"({"command":"c","headers":{"key":"K"}})", false,
       ExpectedHead{"c", ""}},
      {"a whole message without a key", R"({"command":"c","payload":[1,2]})", false, ExpectedHead{"c", ""}},
      {"a cut text whose key would come later", R"({"command":"c","payload":[1,2,3,4)", true, ExpectedHead{"c", ""}},
      {"cut inside a text", R"({"command":"plugin:app|na)", true, ExpectedHead{"", ""}},
      {"not JSON", "not json", false, std::nullopt},
      {"an unfinished whole text", R"({"command":"c","payload":[1,2)", false, std::nullopt},
      {"an array", "[1,2]", false, std::nullopt},
      {"a text", R"("{\"key\":\"K\"}")", false, std::nullopt},
      {"a command that is not text", R"({"command":5,"key":"K"})", false, std::nullopt},
      {"a key that is not text", R"({"command":"c","key":["K"]})", false, std::nullopt},
      {"a key that is an object", R"({"command":"c","key":{"K":1}})", false, std::nullopt},
      {"nesting deeper than the bridge sends before the key", R"({"headers":)" + deep + R"(,"key":"K"})", false,
       std::nullopt},
      {"the same, cut short", R"({"headers":)" + deep.substr(0, 1000), true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cut flag is passed through so readChannelHead knows whether an early end of text is
    // allowed.
    const auto head = readChannelHead(c.text, c.cut);
    ASSERT_EQ(head.has_value(), c.expected.has_value());
    if (!head) continue;
    EXPECT_EQ(head->command, c.expected->command);
    EXPECT_EQ(head->key, c.expected->key);
  }
}

TEST(ChannelHead, CarriesAnIdWrittenBeforeTheKey) {
  // [text, id expected as JSON]
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id":7,"command":"c","key":"K","payload":[1,2)", "7"},
      {R"({"id":"a7","command":"c","key":"K"})", R"("a7")"},
      {R"({"command":"c","id":18446744073709551615,"key":"K"})", "18446744073709551615"},
      // Only a whole number or a text names an answer.
      {R"({"id":1.5,"command":"c","key":"K"})", "null"},
      {R"({"id":[7],"command":"c","key":"K"})", "null"},
      {R"({"headers":{"id":7},"command":"c","key":"K"})", "null"},
      // After the key, it is not read.
      {R"({"command":"c","key":"K","id":7})", "null"},
      {R"({"id":3,"command":"c","payload":[1,2)", "3"},
  };
  for (const auto& [text, id] : cases) {
    SCOPED_TRACE(text);
    // Every text is read as cut, so the unfinished payload in the first case does not make it
    // invalid.
    const auto head = readChannelHead(text, true);
    ASSERT_TRUE(head.has_value());
    // dump() renders the kept id as JSON, so a string id is compared together with its quotes.
    EXPECT_EQ(head->id.dump(), id);
  }
}

}  // namespace
}  // namespace velm
