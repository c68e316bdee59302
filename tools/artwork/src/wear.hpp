#pragma once

#include <cstdint>
#include <vector>

#include "geometry.hpp"

namespace velm::artwork {

// Coverage of one channel, 0..1, rows top-down.
struct CoverageMap {
  int width = 0;
  int height = 0;
  std::vector<double> value;

  double& at(int x, int y) { return value[static_cast<std::size_t>(y) * width + x]; }
  [[nodiscard]] double at(int x, int y) const { return value[static_cast<std::size_t>(y) * width + x]; }
};

// Knocks small unprinted specks and worn patches out of the ink, as a used rubber stamp leaves
// them; patches cluster where a coarse noise says the stamp pressed lightly.
void wearInk(CoverageMap& ink, std::uint64_t seed);

// Scatters loose dots of ink where a stamp's rim picks up stray ink: inside the given band only.
void scatterLooseSpecks(CoverageMap& ink, const PixelBox& outer, const PixelBox& inner, int count, std::uint64_t seed);

}  // namespace velm::artwork
