/*
 * Table-driven checks of three text helpers used when serving local files: requestPath turns a
 * request URL into a relative path, assetKeyOf turns that path into a lookup key, and repairUtf8
 * replaces bytes that are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "context/local_serving.hpp"

namespace {

// One row holds an input and its expected output as C strings, so a row can carry raw bytes that
// are not valid UTF-8.
struct PathCase {
  const char* url;
  const char* path;
};

// A root or empty path means index.html. A '?' starts a query only before any '#'. Only one
// trailing slash is cut, so "//" ends empty. Escapes are decoded, %2F included, while malformed
// ones stay literal.
TEST(RequestPath, CutsQueryFragmentOriginAndOneTrailingSlash) {
  const PathCase cases[] = {
      {"velm://localhost", "index.html"},
      {"velm://localhost/", "index.html"},
      {"velm://localhost/index", "index"},
      {"velm://localhost/style.css?v=2#top", "style.css"},
      {"velm://localhost/a#frag?not-a-query", "a"},
      {"velm://localhost/?x=1", "index.html"},
      {"velm://localhost/assets/", "assets"},
      {"velm://localhost/assets//", "assets/"},
      {"velm://localhost//", ""},
      {"velm://localhost/assets//stamp.png", "assets//stamp.png"},
      {"velm://localhost/assets/%73tamp.png", "assets/stamp.png"},
      {"velm://localhost/a%2Fb", "a/b"},
      {"velm://localhost/100%25", "100%"},
      {"velm://localhost/50%zz%4", "50%zz%4"},
      {"velm://localhost/caf%C3%A9", "caf\xC3\xA9"},
      {"velm://localhost/bad%FFbyte",
       "bad\xEF\xBF\xBD"
       "byte"},
      {"velm://localhost/%E2%9C", "\xEF\xBF\xBD"},
      {"http://127.0.0.1:8123/cmaps/78-H.bcmap", "cmaps/78-H.bcmap"},
      {"http://127.0.0.1:8123", "index.html"},
  };
  // Streaming the input names the failing row, which EXPECT_EQ alone would not show.
  for (const PathCase& c : cases) EXPECT_EQ(velm::requestPath(c.url), c.path) << c.url;
}

// Keys always start with one '/'. Backslashes become '/', and empty segments, '.' segments and a
// trailing slash are dropped, yet '..' stays literal.
TEST(AssetKey, DropsEmptyAndDotSegmentsButKeepsDotDot) {
  const PathCase cases[] = {
      {"index.html", "/index.html"},
      {"assets//stamp.png", "/assets/stamp.png"},
      {"./assets/stamp.png", "/assets/stamp.png"},
      {"assets\\stamp.png", "/assets/stamp.png"},
      {"assets/./stamp.png/", "/assets/stamp.png"},
      {"assets/../index.html", "/assets/../index.html"},
      {"../secret", "/../secret"},
      {"", "/"},
      {"/", "/"},
      {".", "/"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(velm::assetKeyOf(c.url), c.path) << c.url;
}

// A truncated but valid prefix gives one replacement; where the second byte already falls outside
// what its lead byte allows, each byte is replaced on its own.
TEST(Utf8Repair, ReplacesEachMaximalInvalidSequenceOnce) {
  const PathCase cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x93\x84", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x93\x84"},
      {"caf\xE9!", "caf\xEF\xBF\xBD!"},
      {"\xF0\x9F\x93!", "\xEF\xBF\xBD!"},                                        // cut-short 4-byte form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong "/"
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\x80\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"end\xE2", "end\xEF\xBF\xBD"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(velm::repairUtf8(c.url), c.path) << c.url;
}

}  // namespace
