/*
 * Checks how contentTypeOf picks a response's type from a file's leading bytes and its path. A
 * recognised signature decides before the extension does. When no signature matches, an extension
 * table decides, and a path with no known extension gets "text/html". Each case is one call with a
 * path and a body, compared with the expected type string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/local_serving.hpp"

namespace {

using namespace std::string_literals;

// One case: the asset path, the body whose leading bytes are sniffed, and the type expected back.
struct TypeCase {
  const char* path;
  std::string body;
  const char* type;
};

// Copies the text byte for byte, so the embedded NULs kept by the "s" literals reach
// contentTypeOf.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// "picture.css" with a PNG signature shows that the bytes beat the extension. The "page" case
// shows that leading white space is skipped and that the doctype matches in any letter case. The
// "notes.txt" cases that sniff to text/html show that a recognised opening such as "<p " or "<!--"
// overrides the text extension.
TEST(ContentType, LeadingBytesDecideBeforeTheExtension) {
  const TypeCase cases[] = {
      {"wasm/jbig2.wasm", "\0asm\1\0\0\0"s, "application/wasm"},
      {"assets/stamp.png", "\x89PNG\r\n\x1a\n...."s, "image/png"},
      {"standard_fonts/LiberationSans-Regular.ttf", "\0\1\0\0\0\x10"s, "application/font-sfnt"},
      {"index.html", "<!DOCTYPE html>\n<html>"s, "text/html"},
      {"page", "  \r\n\t<!doctype HTML>"s, "text/html"},
      {"notes.txt", "<p>a paragraph"s, "text/html"},
      {"notes.txt", "<b>bold</b>"s, "text/html"},
      {"notes.txt", "<!-- note -->"s, "text/html"},
      {"picture.css", "\x89PNG\r\n\x1a\n"s, "image/png"},
      // An opening must end in a space or ">".
      {"notes.txt", "<bogus>"s, "text/plain"},
      {"notes.txt", "<p"s, "text/plain"},
      {"notes.txt", "<HTMLX>"s, "text/plain"},
      // SVG is never sniffed.
      {"icon.svg", "<!-- drawn --><svg/>"s, "image/svg+xml"},
      {"icon.svg", "\x89PNG\r\n\x1a\n"s, "image/svg+xml"},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(velm::contentTypeOf(c.path, bytes(c.body)), c.type) << c.path;
}

// "app.JS" falls to the default, so the table matches extensions case by case. "archive.tar.css"
// gives text/css, so only the last extension counts. The .pfb, .bcmap and extensionless files all
// end at the text/html default.
TEST(ContentType, TheExtensionTableDecidesWhenNoSignatureMatches) {
  const TypeCase cases[] = {
      {"data.bin", "", "application/octet-stream"},
      {"style.css", "body{}", "text/css"},
      {"a.less", "", "text/css"},
      {"a.sass", "", "text/css"},
      {"a.styl", "", "text/css"},
      {"a.csv", "a,b", "text/csv"},
      {"a.html", "plain words", "text/html"},
      {"favicon.ico", "", "image/vnd.microsoft.icon"},
      {"app.js", "export {}", "text/javascript"},
      {"pdf.worker.min.mjs", "var a", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mp4", "", "video/mp4"},
      {"a.rtf", "{\\rtf1", "application/rtf"},
      {"a.txt", "words", "text/plain"},
      {"standard_fonts/FoxitSerif.pfb", "\x80\x01\x10\x00", "text/html"},
      {"cmaps/78-H.bcmap", "\xe0\x01", "text/html"},
      {"cmaps/LICENSE", "Copyright", "text/html"},
      {"README", "", "text/html"},
      {"app.JS", "", "text/html"},  // letter case counts
      {"archive.tar.css", "", "text/css"},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(velm::contentTypeOf(c.path, bytes(c.body)), c.type) << c.path;
}

}  // namespace
