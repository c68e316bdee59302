#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// SipHash-1-3 in its 128-bit form as OpenSSL's SipHash MAC computes it (16 output bytes, one
// compression and three finalisation rounds); its output bytes are h1 then h2, little-endian.
velm::SipHash128 openSslSipHash13(std::uint64_t k0, std::uint64_t k1, const std::string& message) {
  std::array<unsigned char, 16> key{};
  for (int i = 0; i < 8; ++i) {
    key[static_cast<std::size_t>(i)] = static_cast<unsigned char>(k0 >> (8 * i));
    key[static_cast<std::size_t>(8 + i)] = static_cast<unsigned char>(k1 >> (8 * i));
  }
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* context = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
  unsigned int size = 16, compression = 1, finalisation = 3;
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_SIZE, &size),
                               OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &compression),
                               OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &finalisation),
                               OSSL_PARAM_construct_end()};
  std::array<unsigned char, 16> out{};
  std::size_t written = 0;
  const bool ok =
      context != nullptr && EVP_MAC_init(context, key.data(), key.size(), params) == 1 &&
      EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1 &&
      EVP_MAC_final(context, out.data(), &written, out.size()) == 1 && written == 16;
  EVP_MAC_CTX_free(context);
  EVP_MAC_free(mac);
  if (!ok) throw std::runtime_error("OpenSSL's SipHash is not available");
  velm::SipHash128 h{0, 0};
  for (std::size_t i = 0; i < 8; ++i) {
    h.h1 |= std::uint64_t{out[i]} << (8 * i);
    h.h2 |= std::uint64_t{out[8 + i]} << (8 * i);
  }
  return h;
}

TEST(SipHash, SipHash13Of128BitsAgreesWithOpenSsl) {
  const std::pair<std::uint64_t, std::uint64_t> keys[] = {
      {0, 0}, {kRefK0, kRefK1}, {0, 0xa453aa0bc4438828ULL}, {~0ULL, 0x8000000000000001ULL}};
  std::vector<std::string> messages = {"/index.html", "/cmaps/UniJIS-UCS2-HW-V.bcmap"};
  for (int length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64}) messages.push_back(referenceMessage(length));
  messages.push_back(std::string(300, '\xff'));
  for (const auto& [k0, k1] : keys) {
    for (const std::string& message : messages) {
      const velm::SipHash128 ours = velm::sipHash13(k0, k1, message);
      const velm::SipHash128 theirs = openSslSipHash13(k0, k1, message);
      EXPECT_EQ(ours.h1, theirs.h1) << std::hex << k0 << " " << k1 << " length " << std::dec << message.size();
      EXPECT_EQ(ours.h2, theirs.h2) << std::hex << k0 << " " << k1 << " length " << std::dec << message.size();
    }
  }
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
  // Under this key "/index.html" falls in bucket 27 of 42 (OpenSSL's SipHash gives the same h1).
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
