// Finds a key and displacement pairs that send every key of a map to its own slot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/asset_provider.hpp"

namespace velm::tools {

struct PerfectHashLayout {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;  // (N + 4) / 5 pairs
  std::vector<std::size_t> slotOf;          // slotOf[i]: where keys[i] is stored
};

// Tries a fixed sequence of map keys until the displacement search succeeds for all of them.
std::optional<PerfectHashLayout> buildPerfectHash(const std::vector<std::string>& keys);

}  // namespace velm::tools
