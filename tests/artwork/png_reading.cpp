/*
 * Loads committed PNG files from the repository and reads them back two ways: as a list of chunks
 * and header fields, and as decoded RGBA pixels. readBytes supplies the raw bytes that both
 * readChunks and decodePng take, so a test reads the file once and can check both the container
 * and the pixels. The endian readers check bounds on every access and throw std::out_of_range
 * instead of reading past the vector.
 */
#include "png_reading.hpp"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velm::artwork_tests {

// VELM_REPO_ROOT comes from the build, and the relative part is joined with operator/, so a
// relative path that starts with a slash would replace the root entirely.
std::filesystem::path repoFile(const std::string& relative) { return std::filesystem::path(VELM_REPO_ROOT) / relative; }

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint32_t readBigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  // For a 10-byte vector, offset 6 passes this check and offset 7 throws; the four bytes are
  // combined high byte first, so 00 00 00 0D gives 13.
  if (offset + 4 > bytes.size()) throw std::out_of_range("read past the end");
  return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
         std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

std::uint32_t readLittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  if (offset + 4 > bytes.size()) throw std::out_of_range("read past the end");
  return std::uint32_t{bytes[offset + 3]} << 24 | std::uint32_t{bytes[offset + 2]} << 16 |
         std::uint32_t{bytes[offset + 1]} << 8 | std::uint32_t{bytes[offset]};
}

std::uint16_t readLittleEndian16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) throw std::out_of_range("read past the end");
  // The low byte comes first, so {0x34, 0x12} gives 0x1234; the shift acts on the int that the
  // byte is promoted to.
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

PngChunks readChunks(const std::vector<std::uint8_t>& bytes) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    throw std::runtime_error("not a PNG signature");
  }
  PngChunks chunks;
  std::size_t offset = 8;
  while (offset < bytes.size()) {
    const std::uint32_t length = readBigEndian32(bytes, offset);
    // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, which makes 12 plus
    // length; the CRC is skipped over, not checked.
    if (offset + 12 + std::size_t{length} > bytes.size()) {
      throw std::runtime_error("PNG chunk overruns the file");
    }
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(offset + 8));
    // The offsets follow the IHDR layout after the 8-byte chunk prefix; bytes 18 and 19 are not
    // kept, and a later IHDR would overwrite an earlier one.
    if (type == "IHDR" && length == 13) {
      chunks.header.width = readBigEndian32(bytes, offset + 8);
      chunks.header.height = readBigEndian32(bytes, offset + 12);
      chunks.header.bitDepth = bytes[offset + 16];
      chunks.header.colourType = bytes[offset + 17];
      chunks.header.interlace = bytes[offset + 20];
    }
    chunks.types.push_back(type);
    // For example, an IEND of length 0 at offset 33 moves offset to 45; if 1 to 3 stray bytes
    // follow, the next length read throws out_of_range.
    offset += 12 + std::size_t{length};
  }
  return chunks;
}

Pixels decodePng(const std::vector<std::uint8_t>& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    throw std::runtime_error(std::string("cannot read PNG: ") + image.message);
  }
  // The output format must be set after the header read and before PNG_IMAGE_SIZE, which then
  // counts 4 bytes per pixel of width times height.
  image.format = PNG_FORMAT_RGBA;
  Pixels pixels;
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 tells libpng to use the packed stride of the chosen RGBA format.
  if (!png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error(std::string("cannot decode PNG: ") + image.message);
  }
  return pixels;
}

}  // namespace velm::artwork_tests
