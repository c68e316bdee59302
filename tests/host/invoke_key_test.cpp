/*
 * Tests Z85 encoding of byte groups, the form and freshness of invocation keys, and the whole-key
 * comparison; each test calls the library functions directly and checks the returned value or
 * error.
 */
#include <array>
#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "context/text.hpp"
#include "host/invoke_key.hpp"

namespace {

TEST(Z85, EncodesTheReferenceExample) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(velm::z85Encode(bytes).value(), "HelloWorld");
}

TEST(Z85, EncodesTheExtremesOfAGroup) {
  EXPECT_EQ(velm::z85Encode(std::array<std::uint8_t, 4>{0, 0, 0, 0}).value(), "00000");
  EXPECT_EQ(velm::z85Encode(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}).value(), "%nSc0");
}

TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour) {
  // Five bytes leave one byte past the last full four-byte group, so encoding returns an error
  // instead of padding.
  EXPECT_EQ(velm::z85Encode(std::array<std::uint8_t, 5>{}).error(), "Z85 input length must be a multiple of 4");
}

// Twenty characters are four five-character groups; the alphabet below holds all 85 allowed
// characters, so any other character makes find_first_not_of return a position.
TEST(InvokeKey, IsTwentyZ85CharactersAndNewEachTime) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    const std::string key = velm::makeInvokeKey();
    ASSERT_EQ(key.size(), 20u);
    EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
    keys.insert(key);
  }
  // Eight entries in the set means no key repeated across the eight calls.
  EXPECT_EQ(keys.size(), 8u);
}

TEST(InvokeKey, ComparesWholeKeysOnly) {
  const std::string key = "HelloWorldHelloWorld";
  EXPECT_TRUE(velm::constantTimeEqual(key, key));
  EXPECT_FALSE(velm::constantTimeEqual(key, "HelloWorldHelloWorlD"));
  EXPECT_FALSE(velm::constantTimeEqual(key, "HelloWorld"));
  EXPECT_FALSE(velm::constantTimeEqual(key, key + "x"));
  EXPECT_FALSE(velm::constantTimeEqual(key, ""));
}

}  // namespace
