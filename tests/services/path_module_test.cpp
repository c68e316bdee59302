// The core path helpers, as text operations and through the module's arguments.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/services/path_module.hpp"

namespace velm {
namespace {

// Each row gives one path and its expected basename, dirname, extension and normal form. A
// trailing slash is ignored ("/home/u/" has base "u", dir "/home"), and dirname keeps the text
// before the last slash as written. The extension comes without its dot, and a leading-dot name
// like ".profile" has none. Normalising "a//b/./c/../d" collapses the doubled slash, drops ".",
// and cancels "c/..", giving "a/b/d". A ".." above the root vanishes ("/../a" becomes "/a"), while
// a leading ".." in a relative path stays ("../x/.." becomes "..").
TEST(PathHelpers, SplitAndNormalisePosixPaths) {
  struct Case {
    const char* path;
    const char* base;
    const char* dir;
    const char* ext;
    const char* normal;
  };
  const Case cases[] = {
      {"/home/u/scan.pdf", "scan.pdf", "/home/u", "pdf", "/home/u/scan.pdf"},
      {"/home/u/", "u", "/home", "", "/home/u"},
      {"scan.tar.gz", "scan.tar.gz", ".", "gz", "scan.tar.gz"},
      {"/home/u/.profile", ".profile", "/home/u", "", "/home/u/.profile"},
      {"/", "", "/", "", "/"},
      {"/scan.pdf", "scan.pdf", "/", "pdf", "/scan.pdf"},
      {"a//b/./c/../d", "d", "a//b/./c/..", "", "a/b/d"},
      {"../x/..", "..", "../x", "", ".."},
      {"/../a", "a", "/..", "", "/a"},
      {"", "", ".", "", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pathBasename(c.path), c.base);
    EXPECT_EQ(pathDirname(c.path), c.dir);
    EXPECT_EQ(pathExtname(c.path), c.ext);
    EXPECT_EQ(pathNormalize(c.path), c.normal);
  }
  // The suffix is stripped only when something is left, so "/home/u/.pdf" keeps ".pdf".
  EXPECT_EQ(pathBasename("/home/u/scan.pdf", ".pdf"), "scan");
  EXPECT_EQ(pathBasename("/home/u/.pdf", ".pdf"), ".pdf");
  EXPECT_TRUE(pathIsAbsolute("/a"));
  EXPECT_FALSE(pathIsAbsolute("a/b"));
  // Empty parts are skipped and the result is normalised: "/home" + "u/" + "../v" + "scan.pdf"
  // gives "/home/v/scan.pdf".
  EXPECT_EQ(pathJoin({"/home", "u/", "../v", "", "scan.pdf"}), "/home/v/scan.pdf");
  // Relative parts resolve against the given base, and an absolute part restarts the result, so
  // "/tmp" discards "docs".
  EXPECT_EQ(pathResolve({"docs", "../scan.pdf"}, "/home/u"), "/home/u/scan.pdf");
  EXPECT_EQ(pathResolve({"docs", "/tmp", "scan.pdf"}, "/home/u"), "/tmp/scan.pdf");
}

// The args become the JSON body of a request, which is how the module receives them.
BridgeRequest withArgs(const nlohmann::json& args) {
  BridgeRequest request;
  request.contentType = "application/json";
  const std::string body = args.dump();
  request.body.assign(body.begin(), body.end());
  return request;
}

// A refused call still comes back as an answer, with ok false and the error text as a JSON string.
TEST(PathModuleOperations, AnswerFromTheirArgumentsOrRefuseThem) {
  const auto module = makePathModule();
  struct Case {
    const char* operation;
    nlohmann::json args;
    bool ok;
    nlohmann::json value;
  };
  const Case cases[] = {
      {"basename", {{"path", "/a/scan.pdf"}, {"ext", ".pdf"}}, true, "scan"},
      {"dirname", {{"path", "/a/scan.pdf"}}, true, "/a"},
      {"extname", {{"path", "/a/scan.pdf"}}, true, "pdf"},
      {"is_absolute", {{"path", "a"}}, true, false},
      {"normalize", {{"path", "/a/./b/../c"}}, true, "/a/c"},
      {"join", {{"paths", {"/a", "b", "c.pdf"}}}, true, "/a/b/c.pdf"},
      {"resolve", {{"paths", {"/a", "b"}}}, true, "/a/b"},
      {"dirname", nlohmann::json::object(), false,
       "invalid args `path` for command `dirname`: command dirname missing required key path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    const auto answer = module->call(c.operation, withArgs(c.args));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok, c.ok);
    EXPECT_EQ(nlohmann::json::parse(answer->json), c.value);
  }
  // A string where an array of paths is expected gives an answer with ok false, not a failed call.
  const auto wrongType = module->call("join", withArgs({{"paths", "a"}}));
  ASSERT_TRUE(wrongType);
  EXPECT_FALSE(wrongType->ok);
  // Unlike the refusals above, this call gives no answer at all.
  EXPECT_FALSE(module->call("resolve_directory", withArgs({{"directory", 1}})));
}

}  // namespace
}  // namespace velm
