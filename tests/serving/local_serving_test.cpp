/*
 * Serves URLs through serveLocalRequest, both from the real embedded asset table and from a
 * fixture table. The tests check how a URL is turned into an asset key and when a request falls
 * back to the index page. They also check which headers each response carries and that pages get a
 * policy with nonces filled in. The last cases cover a damaged asset stream and the 500 answer
 * given when not even the index can be found.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "context/configuration.hpp"
#include "context/local_serving.hpp"
#include "policy_text.hpp"

namespace velm {
// The fixture table used by the ServingAFixture tests and the page policy tests. These tests
// expect it to hold an index page with nonce placeholders, a "/plain.html" page and one script,
// a.js.
const AssetTableDescriptor& servingFixtureTable() noexcept;
}

namespace {

using velm::LocalResponse;

// Returns the value of the first header whose name matches exactly, letter case included, or
// nullopt when there is none. The optional then compares directly with an expected string.
std::optional<std::string> header(const LocalResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Reads the body bytes back as text, so page bodies can be searched and compared as strings.
std::string bodyText(const LocalResponse& response) { return {response.body.begin(), response.body.end()}; }

// Each test gets a context built from the real embedded table. serve passes only the URL, the same
// way a real request reaches the local origin.
class ServingTheRealTable : public ::testing::Test {
protected:
  velm::ApplicationContext context_ = velm::buildApplicationContext(velm::embeddedAssetTable());
  LocalResponse serve(const std::string& url) const { return velm::serveLocalRequest(context_, url); }
};

// One case: the URL requested, the key of the asset whose bytes must come back, and the
// Content-Type expected.
struct RequestCase {
  const char* url;
  const char* servedKey;
  const char* type;
};

// An unknown path, a bare folder, an upper-case name and an undecodable "%FF" escape all get the
// index with status 200, not an error. Among these, "/index" finds "/index.html", while "//",
// "./", "%73" and a backslash are normalised to the stored key.
TEST_F(ServingTheRealTable, AnswersEachRequestWithTheFileItNames) {
  const RequestCase cases[] = {
      {"velm://localhost/", "/index.html", "text/html"},
      {"velm://localhost", "/index.html", "text/html"},
      {"velm://localhost/index", "/index.html", "text/html"},
      {"velm://localhost/style.css?v=2#top", "/style.css", "text/css"},
      {"velm://localhost/cmaps/Nonexistent.bcmap", "/index.html", "text/html"},
      {"velm://localhost/assets/", "/index.html", "text/html"},
      {"velm://localhost/assets//stamp.png", "/assets/stamp.png", "image/png"},
      {"velm://localhost/./assets/stamp.png", "/assets/stamp.png", "image/png"},
      {"velm://localhost/assets/%73tamp.png", "/assets/stamp.png", "image/png"},
      {"velm://localhost/assets\\stamp.png", "/assets/stamp.png", "image/png"},
      {"velm://localhost/assets/../index.html", "/index.html", "text/html"},
      {"velm://localhost/assets/../assets/stamp.png", "/index.html", "text/html"},
      {"velm://localhost/INDEX.HTML", "/index.html", "text/html"},
      {"velm://localhost/assets/%FFstamp.png", "/index.html", "text/html"},
      {"velm://localhost/standard_fonts/FoxitSerif.pfb", "/standard_fonts/FoxitSerif.pfb", "text/html"},
      {"velm://localhost/standard_fonts/LiberationSans-Regular.ttf", "/standard_fonts/LiberationSans-Regular.ttf",
       "application/font-sfnt"},
      {"velm://localhost/wasm/jbig2.wasm", "/wasm/jbig2.wasm", "application/wasm"},
      {"velm://localhost/cmaps/78-H.bcmap", "/cmaps/78-H.bcmap", "text/html"},
      {"velm://localhost/cmaps/LICENSE", "/cmaps/LICENSE", "text/html"},
      {"velm://localhost/app.js", "/app.js", "text/javascript"},
      {"velm://localhost/pdf.worker.min.mjs", "/pdf.worker.min.mjs", "text/javascript"},
  };
  // Pages are compared with one served copy of the index rather than with the stored bytes,
  // because every page passes through policy assembly before it is sent.
  const std::string index = bodyText(serve("velm://localhost/index.html"));
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.url);
    const LocalResponse response = serve(c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Content-Type"), c.type);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "velm://localhost");
    // A response is treated as a page when the key it stands for ends in ".html". Page responses
    // carry exactly three headers: Content-Type, Access-Control-Allow-Origin and
    // Content-Security-Policy. Every other response carries only the first two.
    const bool page = std::string_view(c.servedKey).ends_with(".html");
    EXPECT_EQ(header(response, "Content-Security-Policy").has_value(), page);
    EXPECT_EQ(response.headers.size(), page ? 3u : 2u);
    if (page) {
      EXPECT_EQ(bodyText(response), index);
    } else {
      EXPECT_EQ(response.body, context_.assets->get(c.servedKey));
    }
  }
  EXPECT_TRUE(index.starts_with("<!DOCTYPE html>"));
}

// Every file of the table, typed by its signature or its extension; the files without either
// (fonts in .pfb, character maps, licences) fall to "text/html".
TEST_F(ServingTheRealTable, EveryFileGetsTheTypeItsKindCallsFor) {
  // The ending found last in this list wins, and a file with no listed ending keeps "text/html".
  // For example, ".mjs" matches "pdf.worker.min.mjs" while ".js" does not, because the character
  // before "js" there is "m".
  const std::pair<std::string_view, const char*> byEnding[] = {
      {".html", "text/html"}, {".js", "text/javascript"},    {".mjs", "text/javascript"},      {".css", "text/css"},
      {".png", "image/png"},  {".wasm", "application/wasm"}, {".ttf", "application/font-sfnt"}};
  // Each stored key already starts with "/", so it is appended to the origin unchanged to form the
  // URL.
  for (const velm::StoredAsset asset : context_.assets->iter()) {
    const char* expected = "text/html";
    for (const auto& [ending, type] : byEnding) {
      if (asset.key.ends_with(ending)) expected = type;
    }
    const LocalResponse response = serve("velm://localhost" + std::string(asset.key));
    EXPECT_EQ(header(response, "Content-Type"), expected) << asset.key;
  }
}

// The local origin ignores ranges (only the URL reaches it): the whole file, status 200.
TEST_F(ServingTheRealTable, TheWholeScriptForAnyRequestOfIt) {
  // The size check confirms that the whole stored file comes back rather than a slice of it.
  const LocalResponse response = serve("velm://localhost/app.js");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, context_.assets->get("/app.js"));
  EXPECT_GT(response.body.size(), 100000u);
}

// "/" and "/index" both resolve to the index page. Comparing the two policies as directive maps
// ignores directive order, and the count pins the policy at seven directives.
TEST_F(ServingTheRealTable, PagesCarryTheSamePolicyEveryTime) {
  const auto first = header(serve("velm://localhost/"), "Content-Security-Policy");
  const auto second = header(serve("velm://localhost/index"), "Content-Security-Policy");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(velm::testing::directivesOf(*first), velm::testing::directivesOf(*second));
  EXPECT_EQ(velm::testing::directivesOf(*first).size(), 7u);
}

// The fixture index is served through a provider and an explicit policy and origin, not through a
// built application context.
TEST(ServingAFixture, RepairsAPageThatIsNotValidUtf8AndFillsItsNonces) {
  velm::EmbeddedAssetProvider assets(velm::servingFixtureTable());
  const std::string policy = velm::contentSecurityPolicy();
  const LocalResponse response = velm::serveLocalRequest({assets, policy, velm::kLocalOrigin}, "velm://localhost/");
  ASSERT_EQ(response.status, 200);
  const std::string body = bodyText(response);
  // This is the UTF-8 encoding of the replacement character. The expected run shows that each bad
  // spot in the page becomes one or more of these characters, while the valid multi-byte sequence
  // after " ok " passes through unchanged.
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_NE(body.find("caf" + fffd + " " + fffd + " " + fffd + fffd + fffd + " ok \xE2\x9C\x93"), std::string::npos)
      << body;
  // No placeholder of the form "{velm-...}" may survive in the page.
  EXPECT_EQ(body.find("{velm-"), std::string::npos);
  const auto directives = velm::testing::directivesOf(*header(response, "Content-Security-Policy"));
  EXPECT_EQ(directives.at("script-src").size(), 2u + 2u + 1u);  // configured, two nonces, a.js
}

// With a loopback origin, the policy is built for the "http" scheme. The origin is echoed in the
// CORS header, and "/plain" resolves to "/plain.html".
TEST(ServingAFixture, TheLoopbackOriginIsUsedWhereItIsGiven) {
  velm::EmbeddedAssetProvider assets(velm::servingFixtureTable());
  const std::string origin = "http://127.0.0.1:8123";
  const std::string policy = velm::contentSecurityPolicy("http", origin);
  const LocalResponse response = velm::serveLocalRequest({assets, policy, origin}, origin + "/plain");
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin);
  EXPECT_NE(bodyText(response).find("plain page"), std::string::npos);
  const auto connect = velm::testing::directivesOf(*header(response, "Content-Security-Policy")).at("connect-src");
  // connect-src keeps its configured sources first, then gains the scheme "http:" and the loopback
  // origin itself.
  EXPECT_EQ(connect, (std::vector<std::string>{"'self'", "velm-ipc:", "velm-ipc://localhost", "http:", origin}));
}

// A stream that no longer decodes counts as absent: the search goes on and ends at the index.
TEST(ServingAFixture, AFileWhoseStreamIsDamagedIsAnsweredWithTheIndex) {
  // The records are copied into a local vector so the shared fixture table stays intact. The
  // vector must outlive the provider that reads through table.records.
  velm::AssetTableDescriptor table = velm::servingFixtureTable();
  std::vector<velm::AssetRecord> records(table.records, table.records + table.recordCount);
  for (velm::AssetRecord& record : records) {
    // Halving the stored length cuts the page's compressed data, so decoding it fails.
    if (std::string_view(record.key, record.keyLength) == "/plain.html") record.dataLength /= 2;
  }
  table.records = records.data();
  velm::EmbeddedAssetProvider assets(table);
  const std::string policy = velm::contentSecurityPolicy();
  const LocalResponse response =
      velm::serveLocalRequest({assets, policy, velm::kLocalOrigin}, "velm://localhost/plain");
  EXPECT_EQ(response.status, 200);
  // The plain page's text is absent, and the index's nonce attribute is present, so the request
  // ended at the index.
  EXPECT_EQ(bodyText(response).find("plain page"), std::string::npos);
  EXPECT_NE(bodyText(response).find("<script nonce="), std::string::npos);  // the fixture's index page
  EXPECT_TRUE(header(response, "Content-Security-Policy").has_value());
}

// An empty descriptor holds no records, so the index lookup fails too.
TEST(ServingAFixture, A500NamesThePathWhenNotEvenTheIndexExists) {
  const velm::AssetTableDescriptor empty{};
  velm::EmbeddedAssetProvider assets(empty);
  const LocalResponse response =
      velm::serveLocalRequest({assets, "default-src 'self'", velm::kLocalOrigin}, "velm://localhost/assets/x.png?v=1");
  EXPECT_EQ(response.status, 500);
  // The path in the message has its leading "/" and its "?v=1" query removed. A 500 answer carries
  // no policy header, only the two headers listed, in this order.
  EXPECT_EQ(bodyText(response), "asset not found: assets/x.png");
  EXPECT_EQ(response.headers,
            (std::vector<std::pair<std::string, std::string>>{{"Access-Control-Allow-Origin", "velm://localhost"},
                                                              {"Content-Type", "text/plain"}}));
}

}  // namespace
