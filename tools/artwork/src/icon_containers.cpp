/*
 * Packs already-encoded PNG images into the two icon container formats, building each whole file
 * in memory as a byte vector. buildIco writes a fixed header, then one directory entry for each
 * image, then the PNG data in the same order, so each entry's offset is known before any data is
 * copied. buildIcns writes each element as type, length and data behind a header whose length
 * covers the whole file. The small writers below set the byte order: ICO fields are little-endian
 * and ICNS lengths big-endian.
 */
#include "icon_containers.hpp"

#include <limits>
#include <stdexcept>

namespace velm::artwork {
namespace {

void putLittle16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void putLittle32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  putLittle16(out, value & 0xffff);
  putLittle16(out, value >> 16);
}

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xff));
  }
}

// Every length and offset field is 32 bits wide, so a larger size is refused rather than silently
// truncated.
std::uint32_t checkedLength(std::size_t length) {
  if (length > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("icon file larger than 4 GiB");
  }
  return static_cast<std::uint32_t>(length);
}

}  // namespace

std::vector<std::uint8_t> buildIco(const std::vector<IconImage>& images) {
  if (images.empty() || images.size() > 0xffff) {
    throw std::invalid_argument("an icon file holds 1 to 65535 images");
  }
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  std::vector<std::uint8_t> out;
  putLittle16(out, 0);  // reserved
  putLittle16(out, 1);  // type: icon
  putLittle16(out, static_cast<std::uint32_t>(images.size()));
  // Image data starts after the header and all the entries. With two images the first PNG begins
  // at byte 6 + 2 × 16 = 38, and the second begins that PNG's length later.
  std::size_t offset = kHeader + kEntry * images.size();
  for (const IconImage& image : images) {
    if (image.size < 1 || image.size > 256) {
      throw std::invalid_argument("icon images are 1 to 256 pixels square");
    }
    const auto side = static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size);
    out.push_back(side);   // width
    out.push_back(side);   // height
    out.push_back(0);      // no palette
    out.push_back(0);      // reserved
    putLittle16(out, 1);   // planes
    putLittle16(out, 32);  // bits a pixel
    putLittle32(out, checkedLength(image.png.size()));
    putLittle32(out, checkedLength(offset));
    offset += image.png.size();
  }
  // The second pass appends the data in the order the offsets were summed, so each entry points at
  // its own PNG.
  for (const IconImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

std::vector<std::uint8_t> buildIcns(const std::vector<IcnsElement>& elements) {
  std::vector<std::uint8_t> body;
  for (const IcnsElement& element : elements) {
    body.insert(body.end(), element.type.begin(), element.type.end());
    // An element's length counts its own 8 bytes of type and length as well as the PNG.
    putBig32(body, checkedLength(8 + element.png.size()));
    body.insert(body.end(), element.png.begin(), element.png.end());
  }
  std::vector<std::uint8_t> out = {'i', 'c', 'n', 's'};
  putBig32(out, checkedLength(8 + body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace velm::artwork
