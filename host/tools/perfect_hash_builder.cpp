/*
 * Builds a minimal perfect hash by hash-and-displace. buildPerfectHash tries map keys, starting
 * from a fixed seed and then taking a splitMix64 sequence. For each map key, tryKey splits the
 * keys into buckets by the g part of perfectHashParts and searches a displacement pair for each
 * bucket. It records in slotOf where every key ends up.
 */
#include "perfect_hash_builder.hpp"

#include <algorithm>
#include <numeric>

#include "context/perfect_hash.hpp"

namespace velm::tools {
namespace {

std::uint64_t splitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Hash-and-displace: buckets by g mod D, largest first; each bucket takes the first (d1, d2)
// that puts all its keys on free slots.
std::optional<PerfectHashLayout> tryKey(const std::vector<std::string>& keys, std::uint64_t mapKey) {
  const std::size_t n = keys.size();
  // There is one bucket per five keys, rounded up: 12 keys give (12 + 4) / 5 = 3 buckets, and 0
  // keys give none.
  const std::size_t d = (n + 4) / 5;
  PerfectHashLayout layout;
  layout.key = mapKey;
  layout.displacements.assign(d, Displacement{0, 0});
  layout.slotOf.assign(n, 0);
  // With no keys, the empty layout returns here, before the modulo by d below would divide by
  // zero.
  if (n == 0) return layout;

  std::vector<PerfectHashParts> parts(n);
  std::vector<std::vector<std::size_t>> buckets(d);
  for (std::size_t i = 0; i < n; ++i) {
    parts[i] = perfectHashParts(mapKey, keys[i]);
    buckets[parts[i].g % d].push_back(i);
  }
  std::vector<std::size_t> order(d);
  std::iota(order.begin(), order.end(), 0);
  // The largest buckets are placed first, while most slots are still free. stable_sort keeps equal
  // sizes in index order, so the outcome depends only on the keys and the map key.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  const auto n32 = static_cast<std::uint32_t>(n);
  std::vector<bool> taken(n, false);
  std::vector<std::uint32_t> trial;
  for (std::size_t bucket : order) {
    const std::vector<std::size_t>& members = buckets[bucket];
    if (members.empty()) continue;
    bool placed = false;
    // d1 and d2 each range over 0 to n - 1, so up to n squared pairs are tried for each bucket.
    for (std::uint32_t d1 = 0; d1 < n32 && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n32 && !placed; ++d2) {
        trial.clear();
        bool fits = true;
        for (std::size_t member : members) {
          const std::uint32_t slot = displacedIndex(parts[member], d1, d2, n32);
          // A slot must not be taken by an earlier bucket, and it must not repeat within this
          // bucket, since two members can land on one slot for the same pair.
          if (taken[slot] || std::find(trial.begin(), trial.end(), slot) != trial.end()) {
            fits = false;
            break;
          }
          trial.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t j = 0; j < members.size(); ++j) {
          taken[trial[j]] = true;
          layout.slotOf[members[j]] = trial[j];
        }
        layout.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    // A single bucket with no fitting pair fails this whole map key, and the caller then tries the
    // next one.
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

std::optional<PerfectHashLayout> buildPerfectHash(const std::vector<std::string>& keys) {
  std::uint64_t state = 0;
  std::uint64_t mapKey = 0xa453aa0bc4438828ULL;
  // The state starts at zero, so every run tries the same 1000 map keys in the same order, and the
  // output stays the same for the same keys.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (auto layout = tryKey(keys, mapKey)) return layout;
    mapKey = splitMix64(state);
  }
  return std::nullopt;
}

}  // namespace velm::tools
