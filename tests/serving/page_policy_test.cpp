/*
 * Checks how assemblePagePolicy combines a configured Content-Security-Policy with a page. The
 * page's script hashes from the asset provider are appended to script-src. Each nonce placeholder
 * in the page is replaced by a fresh number, and that nonce is added to script-src or style-src.
 * Policies are compared as directive maps, so directive order does not matter but the order of
 * sources within a directive does.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "context/configuration.hpp"
#include "context/local_serving.hpp"
#include "policy_text.hpp"

namespace velm {
const AssetTableDescriptor& servingFixtureTable() noexcept;
}

namespace {

using velm::testing::Directives;
using velm::testing::directivesOf;

// Collects, in order of appearance, the digits that directly follow `before`. `before` is used as
// a regular expression, so it must contain no characters with a special meaning there. These tests
// pass only quotes, "<", letters, spaces and "=".
std::vector<std::string> numbersIn(const std::string& text, const std::string& before) {
  std::vector<std::string> numbers;
  const std::regex pattern(before + "([0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    numbers.push_back((*it)[1]);
  }
  return numbers;
}

// The real index has no placeholders, so the page comes back unchanged and the header carries no
// nonce. The expected policy is the configured one with each hash of the index appended to
// script-src, in the provider's order. That makes eight sources in all.
TEST(PagePolicy, IndexOfTheRealTableGetsTheScriptHashesAfterTheConfiguredSources) {
  velm::EmbeddedAssetProvider assets(velm::embeddedAssetTable());
  const std::string configured = velm::contentSecurityPolicy();
  const auto index = assets.get("/index.html");
  ASSERT_TRUE(index.has_value());
  const std::string page(index->begin(), index->end());
  const velm::PagePolicy policy = velm::assemblePagePolicy(assets, configured, "/index.html", page);

  Directives expected = directivesOf(configured);
  for (const velm::CspHash& hash : assets.cspHashes("/index.html")) {
    expected["script-src"].emplace_back(hash.text);
  }
  ASSERT_EQ(expected["script-src"].size(), 8u);
  EXPECT_EQ(directivesOf(policy.header), expected);
  EXPECT_EQ(policy.page, page);
  EXPECT_EQ(policy.header.find("'nonce-"), std::string::npos);
}

// Both calls use the same page. Two script placeholders in one page must get different nonces, and
// the second call must not repeat the first call's numbers.
TEST(PagePolicy, EveryPlaceholderGetsItsOwnFreshNonce) {
  velm::EmbeddedAssetProvider assets(velm::servingFixtureTable());
  const std::string configured = velm::contentSecurityPolicy();
  const std::string page =
      "<script nonce=\"{velm-script-nonce}\"></script><script nonce=\"{velm-script-nonce}\">"
      "</script><style nonce=\"{velm-style-nonce}\"></style>";
  const velm::PagePolicy first = velm::assemblePagePolicy(assets, configured, "/index.html", page);
  const velm::PagePolicy second = velm::assemblePagePolicy(assets, configured, "/index.html", page);

  const std::vector<std::string> scriptNonces = numbersIn(first.page, "<script nonce=\"");
  const std::vector<std::string> styleNonces = numbersIn(first.page, "<style nonce=\"");
  ASSERT_EQ(scriptNonces.size(), 2u);
  ASSERT_EQ(styleNonces.size(), 1u);
  EXPECT_NE(scriptNonces[0], scriptNonces[1]);
  EXPECT_EQ(first.page.find("{velm-"), std::string::npos);
  EXPECT_NE(numbersIn(second.page, "<script nonce=\""), scriptNonces);

  const Directives directives = directivesOf(first.header);
  const std::vector<velm::CspHash> hashes = assets.cspHashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);  // the fixture's one script, a.js
  // The order in script-src is the configured sources, then the nonces in the order they appear in
  // the page, then the page's script hash last.
  EXPECT_EQ(directives.at("script-src"),
            (std::vector<std::string>{"'self'", "'wasm-unsafe-eval'", "'nonce-" + scriptNonces[0] + "'",
                                      "'nonce-" + scriptNonces[1] + "'", std::string(hashes[0].text)}));
  EXPECT_EQ(directives.at("style-src"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + styleNonces[0] + "'"}));
  EXPECT_EQ(directives.at("connect-src"), directivesOf(configured).at("connect-src"));
}

// One case: the configured policy text, the page text, and the directives expected from the
// header.
struct PolicyCase {
  const char* configured;
  const char* page;
  Directives expected;  // "N" stands for the nonce placed in the page
};

// Each case is assembled for "/plain.html", whose single script hash must end script-src in every
// case.
TEST(PagePolicy, ParsesTheConfiguredTextAndAddsMissingDirectives) {
  velm::EmbeddedAssetProvider assets(velm::servingFixtureTable());
  const std::string hash(assets.cspHashes("/plain.html").at(0).text);
  const PolicyCase cases[] = {
      // A directive given twice keeps its later sources; white space around pieces goes.
      {"default-src 'none';  img-src data: ;default-src 'self'",
       "",
       {{"default-src", {"'self'"}}, {"img-src", {"data:"}}, {"script-src", {"'self'", hash}}}},
      // A missing script-src is added with 'self' first; an existing 'self' is not repeated.
      {"default-src 'self'",
       "{velm-style-nonce}",
       {{"default-src", {"'self'"}}, {"script-src", {"'self'", hash}}, {"style-src", {"'self'", "N"}}}},
      {"script-src 'wasm-unsafe-eval' 'self'", "", {{"script-src", {"'wasm-unsafe-eval'", "'self'", hash}}}},
      {"script-src 'none'", "", {{"script-src", {"'none'", "'self'", hash}}}},
      {"", "", {{"script-src", {"'self'", hash}}}},
  };
  // In the case whose page is only "{velm-style-nonce}", the assembled page is just the nonce
  // digits. For example, a page of "{velm-style-nonce}" that comes back as "123" turns "N" into
  // "'nonce-123'".
  for (const PolicyCase& c : cases) {
    const velm::PagePolicy policy = velm::assemblePagePolicy(assets, c.configured, "/plain.html", c.page);
    Directives expected = c.expected;
    for (auto& [name, sources] : expected) {
      for (std::string& source : sources) {
        if (source == "N") source = "'nonce-" + policy.page + "'";
      }
    }
    EXPECT_EQ(directivesOf(policy.header), expected) << c.configured;
  }
}

}  // namespace
