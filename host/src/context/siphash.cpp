/*
 * Computes SipHash over a byte string: compress feeds each 8-byte little-endian word through C
 * rounds, then one closing word holding the tail bytes and the length. sipHash128 and sipHash64
 * then run D finishing rounds and fold the four lanes into the output. The templates are defined
 * only here, so the instantiations at the end are the only parameter pairs other files can link
 * against.
 */
#include "context/siphash.hpp"

#include <cstddef>

namespace velm {
namespace {

// Round passes only 13, 16, 17, 21 and 32, so both shifts stay between 1 and 63.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  template <int N>
  void rounds() {
    for (int i = 0; i < N; ++i) round();
  }
  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Packs n bytes with the first byte lowest; n of 0 gives 0, which is the tail when the input
// length is a multiple of 8.
std::uint64_t readLittleEndian(const unsigned char* p, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  return word;
}

// Initialisation and compression of every message word, then the closing word with the length.
template <int C>
State compress(std::uint64_t k0, std::uint64_t k1, std::string_view bytes, bool wide) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  if (wide) s.v1 ^= 0xee;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = readLittleEndian(p + i, 8);
    s.v3 ^= m;
    s.rounds<C>();
    s.v0 ^= m;
  }
  // Only the length's low byte goes into the top byte: a 13-byte input gives 0x0D << 56 ORed with
  // its last 5 bytes.
  const std::uint64_t last =
      (std::uint64_t{bytes.size() & 0xff} << 56) | readLittleEndian(p + whole, bytes.size() - whole);
  s.v3 ^= last;
  s.rounds<C>();
  s.v0 ^= last;
  return s;
}

}  // namespace

template <int C, int D>
SipHash128 sipHash128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept {
  State s = compress<C>(k0, k1, bytes, true);
  s.v2 ^= 0xee;
  s.rounds<D>();
  const std::uint64_t h1 = s.fold();
  s.v1 ^= 0xdd;
  s.rounds<D>();
  return {h1, s.fold()};
}

template <int C, int D>
std::uint64_t sipHash64(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept {
  State s = compress<C>(k0, k1, bytes, false);
  s.v2 ^= 0xff;
  s.rounds<D>();
  return s.fold();
}

template SipHash128 sipHash128<1, 3>(std::uint64_t, std::uint64_t, std::string_view) noexcept;
template SipHash128 sipHash128<2, 4>(std::uint64_t, std::uint64_t, std::string_view) noexcept;
template std::uint64_t sipHash64<1, 3>(std::uint64_t, std::uint64_t, std::string_view) noexcept;
template std::uint64_t sipHash64<2, 4>(std::uint64_t, std::uint64_t, std::string_view) noexcept;

}  // namespace velm
