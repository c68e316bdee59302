// SipHash with c compression and d finalisation rounds, in its 128-bit output form. The asset
// table's perfect-hash maps use SipHash-1-3; the build-time embedder and the runtime share this.
#pragma once

#include <cstdint>
#include <string_view>

namespace velm {

struct SipHash128 {
  std::uint64_t h1;
  std::uint64_t h2;
};

template <int C, int D>
SipHash128 sipHash128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept;

template <int C, int D>
std::uint64_t sipHash64(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept;

inline SipHash128 sipHash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept {
  return sipHash128<1, 3>(k0, k1, bytes);
}

extern template SipHash128 sipHash128<1, 3>(std::uint64_t, std::uint64_t, std::string_view) noexcept;
extern template SipHash128 sipHash128<2, 4>(std::uint64_t, std::uint64_t, std::string_view) noexcept;
extern template std::uint64_t sipHash64<1, 3>(std::uint64_t, std::uint64_t, std::string_view) noexcept;
extern template std::uint64_t sipHash64<2, 4>(std::uint64_t, std::uint64_t, std::string_view) noexcept;

}  // namespace velm
