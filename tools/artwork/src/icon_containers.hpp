#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace velm::artwork {

struct IconImage {
  int size;                       // square, in pixels
  std::vector<std::uint8_t> png;  // 8-bit RGBA PNG of that size
};

// Windows icon file: a directory of PNG-compressed images, 32 bits a pixel, in the given order.
// Sizes up to 256; 256 is written as 0 in the directory, as the format requires.
std::vector<std::uint8_t> buildIco(const std::vector<IconImage>& images);

struct IcnsElement {
  std::array<char, 4> type;  // e.g. "ic07" for 128 x 128
  std::vector<std::uint8_t> png;
};

// Apple icon file: the 'icns' header and PNG elements, every length big-endian.
std::vector<std::uint8_t> buildIcns(const std::vector<IcnsElement>& elements);

}  // namespace velm::artwork
