// The lookup of the hash-and-displace perfect-hash maps of the asset table. The embedder places
// each entry where this lookup will look for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "context/siphash.hpp"

namespace velm {

struct PerfectHashParts {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

inline PerfectHashParts perfectHashParts(std::uint64_t mapKey, std::string_view key) noexcept {
  const SipHash128 h = sipHash13(0, mapKey, key);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)};
}

// Index of the slot for parts under displacement (d1, d2) in a map of n entries.
inline std::uint32_t displacedIndex(const PerfectHashParts& parts, std::uint32_t d1, std::uint32_t d2,
                                    std::uint32_t n) noexcept {
  return static_cast<std::uint32_t>(parts.f1 * d1 + parts.f2 + d2) % n;
}

// The one slot where key may be stored, or nothing for an empty map; the caller still compares
// the key found there. Displacement must provide .d1 and .d2.
template <class Displacement>
std::optional<std::uint64_t> perfectHashSlot(std::uint64_t mapKey, const Displacement* displacements,
                                             std::uint64_t displacementCount, std::uint64_t entryCount,
                                             std::string_view key) noexcept {
  if (displacementCount == 0 || entryCount == 0) return std::nullopt;
  const PerfectHashParts parts = perfectHashParts(mapKey, key);
  const Displacement& d = displacements[parts.g % displacementCount];
  return displacedIndex(parts, d.d1, d.d2, static_cast<std::uint32_t>(entryCount));
}

}  // namespace velm
