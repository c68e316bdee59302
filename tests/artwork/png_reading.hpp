#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Reading the committed images back as the page and the operating system will: the bytes
// themselves, their chunk list and their pixels.
namespace velm::artwork_tests {

std::filesystem::path repoFile(const std::string& relative);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
};

struct PngChunks {
  PngHeader header;
  std::vector<std::string> types;  // in file order
};

// Walks the chunk list; throws on a bad signature or a chunk that overruns the data.
PngChunks readChunks(const std::vector<std::uint8_t>& bytes);

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  [[nodiscard]] const std::uint8_t* at(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
  }
  [[nodiscard]] std::uint8_t alpha(int x, int y) const { return at(x, y)[3]; }
};

Pixels decodePng(const std::vector<std::uint8_t>& bytes);

std::uint32_t readBigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint32_t readLittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint16_t readLittleEndian16(const std::vector<std::uint8_t>& bytes, std::size_t offset);

}  // namespace velm::artwork_tests
