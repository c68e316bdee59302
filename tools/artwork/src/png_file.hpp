#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "image.hpp"

namespace velm::artwork {

// Encodes 8-bit RGBA, not interlaced, with no chunk besides IHDR, IDAT and IEND: the page
// composes on top of these pixels and must not have a gamma or colour profile applied to them.
std::vector<std::uint8_t> encodePng(const RgbaImage& image);

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace velm::artwork
