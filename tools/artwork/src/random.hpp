#pragma once

#include <cstdint>

namespace velm::artwork {

// A small seeded generator of our own, so every run draws the same specks on every machine
// (the standard distributions differ between library versions).
class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  double between(double low, double high) { return low + (high - low) * unit(); }

private:
  std::uint64_t state_;
};

// Smooth value noise in [0, 1] over the plane, the same for the same seed.
class ValueNoise {
public:
  explicit ValueNoise(std::uint64_t seed) : seed_(seed) {}

  [[nodiscard]] double at(double x, double y) const;

  // Several octaves summed, normalised to [0, 1].
  [[nodiscard]] double fractal(double x, double y, int octaves) const;

private:
  [[nodiscard]] double lattice(std::int64_t x, std::int64_t y) const;
  std::uint64_t seed_;
};

}  // namespace velm::artwork
