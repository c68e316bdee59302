#include <gtest/gtest.h>

#include <string>

#include "context/asset_provider.hpp"
#include "context/perfect_hash.hpp"
#include "context/siphash.hpp"

namespace {

using velm::sipHash128;
using velm::sipHash64;

// The reference key 00 01 .. 0f and messages 00 01 .. (n-1).
constexpr std::uint64_t kRefK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kRefK1 = 0x0f0e0d0c0b0a0908ULL;

std::string referenceMessage(int length) {
  std::string message;
  for (int i = 0; i < length; ++i) message += static_cast<char>(i);
  return message;
}

TEST(SipHash, MatchesThePublishedSipHash24Vectors) {
  EXPECT_EQ((sipHash64<2, 4>(kRefK0, kRefK1, "")), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ((sipHash64<2, 4>(kRefK0, kRefK1, referenceMessage(15))), 0xa129ca6149be45e5ULL);
  // The 128-bit form: its bytes a3 81 7f 04 ba 25 a8 e6 | 6d f6 72 14 c7 55 02 93 read as
  // two little-endian words.
  const velm::SipHash128 empty = sipHash128<2, 4>(kRefK0, kRefK1, "");
  EXPECT_EQ(empty.h1, 0xe6a825ba047f81a3ULL);
  EXPECT_EQ(empty.h2, 0x930255c71472f66dULL);
  const velm::SipHash128 one = sipHash128<2, 4>(kRefK0, kRefK1, referenceMessage(1));
  EXPECT_EQ(one.h1, 0x44af996bd8c187daULL);
  EXPECT_EQ(one.h2, 0x45fc229b11597634ULL);
}

// SipHash-1-3 under the zero key, as another implementation (the one that hashes strings in the
// Python 3.11 interpreter) computes it: short tail, one whole word, a word and a tail.
TEST(SipHash, SipHash13AgreesWithAnIndependentImplementation) {
  EXPECT_EQ((sipHash64<1, 3>(0, 0, "a")), 0x407448d2b89b1813ULL);
  EXPECT_EQ((sipHash64<1, 3>(0, 0, "abcdefgh")), 0x3f7b849c0b8e35eaULL);
  EXPECT_EQ((sipHash64<1, 3>(0, 0, "/index.html")), 0x400c586a6e2df20aULL);
  EXPECT_EQ((sipHash64<1, 3>(0, 0, referenceMessage(15))), 0xf30eb725bb91c9eaULL);
}

TEST(SipHash, EveryByteOfTheKeyAndMessageCounts) {
  const velm::SipHash128 base = velm::sipHash13(0, 0xa453aa0bc4438828ULL, "/index.html");
  const velm::SipHash128 otherKey = velm::sipHash13(0, 0xa453aa0bc4438829ULL, "/index.html");
  const velm::SipHash128 otherText = velm::sipHash13(0, 0xa453aa0bc4438828ULL, "/index.htmm");
  EXPECT_NE(base.h1, otherKey.h1);
  EXPECT_NE(base.h1, otherText.h1);
  EXPECT_NE(base.h1, base.h2);
}

// The lookup's steps on a hand-made map: g from the upper half of h1 picks the pair, f1 and f2
// from the lower halves of h1 and h2 give the index, all in 32-bit arithmetic.
TEST(PerfectHashLookup, FollowsTheDisplacementSteps) {
  constexpr std::uint64_t kMapKey = 0xa453aa0bc4438828ULL;
  const velm::SipHash128 h = velm::sipHash13(0, kMapKey, "/index.html");
  const auto g = static_cast<std::uint32_t>(h.h1 >> 32);
  const auto f1 = static_cast<std::uint32_t>(h.h1);
  const auto f2 = static_cast<std::uint32_t>(h.h2);
  // Under this key "/index.html" falls in bucket 27 of 42.
  EXPECT_EQ(g % 42, 27u);

  std::vector<velm::Displacement> pairs(42, velm::Displacement{7, 7});
  pairs[27] = {0, 2};
  EXPECT_EQ(velm::perfectHashSlot(kMapKey, pairs.data(), 42, 209, "/index.html"), (f2 + 2u) % 209u);
  EXPECT_EQ(velm::perfectHashSlot(kMapKey, pairs.data(), 42, 209, "/index.html"), 165u);

  // A pair with a large d1: the product wraps at 2^32 before the remainder is taken.
  pairs[27] = {0xfffffff1u, 0xffffffffu};
  const std::uint32_t wrapped = static_cast<std::uint32_t>(f1 * 0xfffffff1u + f2 + 0xffffffffu) % 209u;
  EXPECT_EQ(velm::perfectHashSlot(kMapKey, pairs.data(), 42, 209, "/index.html"), wrapped);

  // The single-entry page map: D = 1, pair (0, 0), index 0.
  const velm::Displacement zero{0, 0};
  EXPECT_EQ(velm::perfectHashSlot(kMapKey, &zero, 1, 1, "/index.html"), 0u);
  // An empty map has no slot at all.
  EXPECT_EQ(velm::perfectHashSlot(kMapKey, &zero, 0, 0, "/index.html"), std::nullopt);
}

}  // namespace
