#pragma once

#include <cstdint>
#include <vector>

namespace velm::artwork {

// Straight (not premultiplied) RGBA, rows top-down, four bytes a pixel.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace velm::artwork
