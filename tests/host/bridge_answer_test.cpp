/*
 * Tests how bridge answers become HTTP replies. A result and an error both go through toHttpAnswer
 * to a 200 reply whose Velm-Answer header marks which one it is, with CORS headers that let the
 * local origin read that header. An error is always encoded as a JSON string, and the preflight
 * answer is a 204 that allows POST.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/bridge_answer.hpp"

namespace {

// Copies the headers into a map so each check can look a header up by name with at(), which throws
// std::out_of_range when the header is absent.
std::map<std::string, std::string> headersOf(const velm::BridgeHttpAnswer& http) {
  return {http.headers.begin(), http.headers.end()};
}

TEST(BridgeAnswer, MarksResultAndErrorAndLetsTheLocalPageReadTheMarker) {
  for (const bool ok : {true, false}) {
    // Both branches go through the same checks: an error is also status 200, so the page tells the
    // two apart only by the Velm-Answer header.
    const auto answer = ok ? velm::bridgeResult({{"width", 1360}}) : velm::bridgeError("forbidden path: /x");
    const auto http = velm::toHttpAnswer(answer);
    const auto headers = headersOf(http);
    EXPECT_EQ(http.status, 200);
    EXPECT_EQ(headers.at("Velm-Answer"), ok ? "ok" : "error");
    EXPECT_EQ(headers.at("Content-Type"), "application/json");
    EXPECT_EQ(headers.at("Access-Control-Allow-Origin"), "velm://localhost");
    EXPECT_EQ(headers.at("Access-Control-Expose-Headers"), "Velm-Answer");
    EXPECT_EQ(http.body, ok ? R"({"width":1360})" : R"("forbidden path: /x")");
  }
}

TEST(BridgeAnswer, AnErrorIsAlwaysAPlainJsonString) {
  // The text holds a quote, a backslash and a line feed, so parsing the JSON back shows each was
  // escaped rather than the raw text being wrapped in quotes.
  const auto quoted = velm::bridgeError("path \"a\\b\"\n");
  EXPECT_FALSE(quoted.ok);
  EXPECT_EQ(nlohmann::json::parse(quoted.json), "path \"a\\b\"\n");
  // A failure naming a path that is not UTF-8 still answers, with replacement characters.
  const auto broken = velm::bridgeError("forbidden path: /tmp/\xff.pdf");
  EXPECT_EQ(nlohmann::json::parse(broken.json), "forbidden path: /tmp/\xEF\xBF\xBD.pdf");
}

TEST(BridgeAnswer, PreflightAllowsThePostWithItsHeaders) {
  const auto http = velm::bridgePreflightAnswer();
  const auto headers = headersOf(http);
  // A 204 with an empty body: the preflight only grants the method and carries no answer.
  EXPECT_EQ(http.status, 204);
  EXPECT_EQ(headers.at("Access-Control-Allow-Origin"), "velm://localhost");
  EXPECT_EQ(headers.at("Access-Control-Allow-Methods"), "POST");
  EXPECT_TRUE(http.body.empty());
}

}  // namespace
