/*
 * Tests how a bridge request's body is read. An octet-stream body is taken byte for byte, and a
 * JSON body only as an array of integers from 0 to 255; any other shape or content type gives one
 * of two error texts. Nesting depth is counted by scanning brackets outside strings, so deep input
 * is refused before it is parsed. The file also covers header lookup by lower-case name and
 * reducing Content-Type to its lower-case media type.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/bridge_body.hpp"

namespace {

// Builds a request that carries only a content type and a body; every other field keeps its
// default.
velm::BridgeRequest requestWith(std::string contentType, std::string body) {
  velm::BridgeRequest request;
  request.contentType = std::move(contentType);
  request.body.assign(body.begin(), body.end());
  return request;
}

TEST(BodyBytes, RawBodyIsTakenAsItIs) {
  // The length 8 is given so the embedded zero byte stays in the string instead of ending it.
  const std::string raw("%PDF-\x00\xff\x80", 8);
  const auto decoded = velm::decodeBodyBytes(requestWith("application/octet-stream", raw));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(*decoded, std::vector<std::uint8_t>(raw.begin(), raw.end()));
}

struct BodyCase {
  const char* json;
  std::vector<std::uint8_t> bytes;
  const char* error;  // empty: decodes to `bytes`
};

TEST(BodyBytes, JsonBodiesDecodeOnlyAsByteLists) {
  // An out-of-range or non-integer element is named in the error, with a nested array or object
  // shortened to an ellipsis; anything that is not an array, including malformed or empty text,
  // gets the generic unexpected-body error.
  const BodyCase cases[] = {
      {"[0, 7, 255]", {0, 7, 255}, ""},
      {"[]", {}, ""},
      {"[1, 256]", {}, "invalid byte in the data to write: 256"},
      {"[-1]", {}, "invalid byte in the data to write: -1"},
      {"[1.5]", {}, "invalid byte in the data to write: 1.5"},
      {"[\"a\"]", {}, "invalid byte in the data to write: \"a\""},
      {"[[1]]", {}, "invalid byte in the data to write: […]"},
      {"[1, {\"a\": [2]}]", {}, "invalid byte in the data to write: {…}"},
      {"{\"0\": 1}", {}, "unexpected invoke body"},
      {"\"bytes\"", {}, "unexpected invoke body"},
      {"null", {}, "unexpected invoke body"},
      {"[1, 2", {}, "unexpected invoke body"},
      {"", {}, "unexpected invoke body"},
  };
  for (const auto& c : cases) {
    const auto decoded = velm::decodeBodyBytes(requestWith("application/json", c.json));
    // A success compares as the empty error text, so one comparison covers both kinds of case.
    EXPECT_EQ(decoded ? "" : decoded.error(), c.error) << c.json;
    if (decoded) {
      EXPECT_EQ(*decoded, c.bytes) << c.json;
    }
  }
}

// `levels` arrays, one inside the other, around `inner`.
std::string nested(std::size_t levels, std::string_view inner = "") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(JsonNesting, CountsBracketsOutsideStringsOnly) {
  // Brackets of both kinds count: an object, an object and an array plus limit - 2 more levels is
  // one too deep. A string full of brackets, or one that starts with an escaped quote, adds
  // nothing. An escaped backslash still closes its string, so the arrays after it count. A surplus
  // of closing brackets is not refused.
  const struct {
    std::string text;
    bool within;
  } cases[] = {
      {"{}", true},
      {nested(velm::kBridgeJsonDepthLimit, "1"), true},
      {nested(velm::kBridgeJsonDepthLimit + 1, "1"), false},
      {R"({"a":{"b":[)" + nested(velm::kBridgeJsonDepthLimit - 2) + "]}}", false},
      {"\"" + std::string(100, '[') + "\"", true},
      {R"(["\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", true},
      {R"(["\\")" + nested(velm::kBridgeJsonDepthLimit), false},
      {std::string(100, ']') + "[", true},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(velm::jsonNestingWithin(c.text), c.within) << c.text.substr(0, 80);
}

TEST(BodyBytes, DeeplyNestedBodiesAreRefusedWithoutRecursion) {
  // A hundred thousand levels, as a bare array, nested inside a valid element, or as an options
  // payload, must all be refused for the test to finish without the parse descending through every
  // level.
  EXPECT_EQ(velm::decodeBodyBytes(requestWith("application/json", nested(100000))).error(), "unexpected invoke body");
  EXPECT_EQ(velm::decodeBodyBytes(requestWith("application/json", "[1," + nested(100000, "2") + "]")).error(),
            "unexpected invoke body");
  EXPECT_EQ(velm::jsonPayload(requestWith("application/json", R"({"options":)" + nested(100000) + "}")), std::nullopt);
}

TEST(BodyBytes, AnyOtherContentTypeIsUnexpected) {
  // The body is valid JSON, so the refusal comes from the content type alone.
  EXPECT_EQ(velm::decodeBodyBytes(requestWith("text/plain", "[1]")).error(), "unexpected invoke body");
}

TEST(RequestHeaders, AreFoundByTheirLowerCaseName) {
  velm::BridgeRequest request;
  // Headers are stored under lower-case names; asking for "Path" still finds "path", and an absent
  // header gives nullopt rather than an empty text.
  request.headers = {{"path", "%2Ftmp%2Fa.pdf"}, {"options", "undefined"}};
  EXPECT_EQ(velm::requestHeader(request, "Path"), "%2Ftmp%2Fa.pdf");
  EXPECT_EQ(velm::requestHeader(request, "options"), "undefined");
  EXPECT_EQ(velm::requestHeader(request, "velm-invoke-key"), std::nullopt);
}

TEST(RequestHeaders, ContentTypeComesDownToItsMediaType) {
  const struct {
    const char* header;
    const char* type;
  } cases[] = {
      {"application/json", "application/json"},
      {"Application/Octet-Stream", "application/octet-stream"},
      {" application/json ; charset=UTF-8", "application/json"},
      {"", ""},
      {" ; x=y", ""},
      {nullptr, ""},
  };
  // Spaces and any parameters after ';' are dropped and the type is lower-cased; a null header
  // gives an empty type, the same as an empty one.
  for (const auto& c : cases) EXPECT_EQ(velm::mediaTypeOf(c.header), c.type) << (c.header ? c.header : "(none)");
}

}  // namespace
