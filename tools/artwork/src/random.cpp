/*
 * Seeded value noise. Each integer lattice point gets a hashed value in [0, 1), points between are
 * blended from their four neighbours, and fractal sums octaves of that.
 */
#include "random.hpp"

#include <cmath>

namespace velm::artwork {

double ValueNoise::lattice(std::int64_t x, std::int64_t y) const {
  std::uint64_t h = seed_ ^ (static_cast<std::uint64_t>(x) * 0x9e3779b97f4a7c15ULL) ^
                    (static_cast<std::uint64_t>(y) * 0xc2b2ae3d27d4eb4fULL);
  h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdULL;
  h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  // The top 53 bits fill a double's mantissa, giving a value in [0, 1).
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

double ValueNoise::at(double x, double y) const {
  // Floor rather than truncation gives negative coordinates the cell to their left: -0.3 gives
  // cell -1 and fraction 0.7.
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double tx = x - fx;
  const double ty = y - fy;
  // Smoothstep weights have zero slope at lattice points, so the surface has no creases; a
  // fraction of 0.5 still weighs 0.5.
  const double sx = tx * tx * (3.0 - 2.0 * tx);
  const double sy = ty * ty * (3.0 - 2.0 * ty);
  const double top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * sx;
  const double bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

double ValueNoise::fractal(double x, double y, int octaves) const {
  double sum = 0.0;
  double weight = 1.0;
  double total = 0.0;
  double scale = 1.0;
  for (int i = 0; i < octaves; ++i) {
    // Each octave doubles the frequency, halves the weight and shifts its origin. With three
    // octaves the total is 1.75; octaves must be at least one, or the total stays zero.
    sum += at(x * scale + 17.0 * i, y * scale - 31.0 * i) * weight;
    total += weight;
    weight *= 0.5;
    scale *= 2.0;
  }
  return sum / total;
}

}  // namespace velm::artwork
