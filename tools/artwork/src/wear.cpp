#include "wear.hpp"

#include <algorithm>
#include <cmath>

#include "random.hpp"

namespace velm::artwork {
namespace {

double smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Antialiased disc of ink added to (or, with negative ink, taken from) the map.
void stampDisc(CoverageMap& map, double cx, double cy, double radius, double amount) {
  const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius - 1)));
  const int x1 = std::min(map.width - 1, static_cast<int>(std::ceil(cx + radius + 1)));
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius - 1)));
  const int y1 = std::min(map.height - 1, static_cast<int>(std::ceil(cy + radius + 1)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
      if (cover <= 0.0) continue;
      double& v = map.at(x, y);
      v = amount > 0 ? std::max(v, cover * amount) : v * (1.0 - cover);
    }
  }
}

// Rubber does not print a ruler-straight edge: erode the rim by up to a pixel along a fine
// noise. Only ever takes ink away, so no stroke grows past its place.
void roughenEdges(CoverageMap& ink, std::uint64_t seed) {
  const ValueNoise wobble(seed);
  const CoverageMap original = ink;
  for (int y = 1; y + 1 < ink.height; ++y) {
    for (int x = 1; x + 1 < ink.width; ++x) {
      const double v = original.at(x, y);
      if (v <= 0.0) continue;
      double blurred = 0.0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) blurred += original.at(x + dx, y + dy);
      }
      blurred /= 9.0;
      if (blurred >= 0.999) continue;
      const double threshold = 0.30 + 0.45 * wobble.fractal(x / 2.7, y / 2.7, 2);
      ink.at(x, y) = std::min(v, smoothstep(threshold - 0.15, threshold + 0.15, blurred));
    }
  }
}

}  // namespace

void wearInk(CoverageMap& ink, std::uint64_t seed) {
  roughenEdges(ink, seed * 13 + 5);
  const ValueNoise pressure(seed);
  const ValueNoise grain(seed * 31 + 7);
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      double& v = ink.at(x, y);
      if (v <= 0.0) continue;
      // Light pressure (high coarse value) lets more of the fine grain through as holes.
      const double light = pressure.fractal(x / 140.0, y / 140.0, 3);
      const double fine = grain.fractal(x / 3.2, y / 3.2, 2);
      const double threshold = 0.86 - 0.22 * smoothstep(0.5, 0.85, light);
      v *= 1.0 - smoothstep(threshold, threshold + 0.05, fine);
    }
  }
  // A few scuffs: small irregular bare spots made of two or three overlapping discs.
  Random random(seed ^ 0x5eedULL);
  for (int i = 0; i < 420; ++i) {
    const double cx = random.between(0, ink.width);
    const double cy = random.between(0, ink.height);
    const double r = random.between(0.9, 3.2);
    const int parts = 1 + static_cast<int>(random.unit() * 3);
    for (int p = 0; p < parts; ++p) {
      stampDisc(ink, cx + random.between(-r, r), cy + random.between(-r, r), r * random.between(0.5, 1.0), -1.0);
    }
  }
}

void scatterLooseSpecks(CoverageMap& ink, const PixelBox& outer, const PixelBox& inner, int count, std::uint64_t seed) {
  Random random(seed);
  int placed = 0;
  while (placed < count) {
    const double x = random.between(outer.left, outer.right + 1);
    const double y = random.between(outer.top, outer.bottom + 1);
    const double r = random.between(0.6, 2.1);
    const bool insideOuter =
        x - r >= outer.left && x + r <= outer.right + 1 && y - r >= outer.top && y + r <= outer.bottom + 1;
    const bool touchesInner =
        x + r > inner.left && x - r < inner.right + 1 && y + r > inner.top && y - r < inner.bottom + 1;
    if (!insideOuter || touchesInner) continue;
    stampDisc(ink, x, y, r, random.between(0.55, 1.0));
    ++placed;
  }
}

}  // namespace velm::artwork
