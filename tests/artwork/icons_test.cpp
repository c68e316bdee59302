// The page's emblem and the application's icons as browsers and desktops will read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "png_reading.hpp"

namespace velm::artwork_tests {
namespace {

// Coarse hue bands for sorting emblem pixels. kOther takes low-spread pixels and hues that fall
// between the named bands.
enum class Hue { kBlue, kRed, kGreen, kYellow, kOther };

Hue hueOf(const std::uint8_t* p) {
  const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  // The spread between the highest and lowest channel must reach a quarter of full scale before a
  // hue is trusted.
  if (high - low < 0.25) return Hue::kOther;  // greys, outlines, highlights
  double hue;
  if (high == r) {
    // This is the HSV hue in degrees. When red is highest, g - b may be negative, so 360 is added
    // and fmod folds the result back into [0, 360). For example, (255, 0, 128) gives about 329.9,
    // which lies in no band and counts as kOther.
    hue = std::fmod(60.0 * (g - b) / (high - low) + 360.0, 360.0);
  } else if (high == g) {
    hue = 60.0 * (b - r) / (high - low) + 120.0;
  } else {
    hue = 60.0 * (r - g) / (high - low) + 240.0;
  }
  // Red wraps around zero, so its band is two ranges. Hues from 15 to 35, 60 to 100, 170 to 200
  // and 240 to 340 fall through to kOther.
  if (hue < 15 || hue >= 340) return Hue::kRed;
  if (hue >= 35 && hue < 60) return Hue::kYellow;
  if (hue >= 100 && hue < 170) return Hue::kGreen;
  if (hue >= 200 && hue < 240) return Hue::kBlue;
  return Hue::kOther;
}

// A square RGBA picture in four colours on a transparent ground.
void expectEmblem(const std::vector<std::uint8_t>& png, std::uint32_t size) {
  const PngChunks chunks = readChunks(png);
  EXPECT_EQ(chunks.header.width, size);
  EXPECT_EQ(chunks.header.height, size);
  EXPECT_EQ(chunks.header.bitDepth, 8);
  // PNG colour type 6 is truecolour with alpha, so at bit depth 8 each pixel takes four bytes, as
  // the loop below reads them.
  EXPECT_EQ(chunks.header.colourType, 6);

  const Pixels pixels = decodePng(png);
  const int last = static_cast<int>(size) - 1;
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {last, 0}, {0, last}, {last, last}}) {
    EXPECT_EQ(pixels.alpha(x, y), 0) << "corner " << x << "," << y << " is not transparent";
  }
  // Small sizes are mostly antialiased rim, so nearly opaque counts as solid.
  long opaque = 0;
  std::map<Hue, long> hues;
  for (std::size_t i = 0; i < pixels.rgba.size(); i += 4) {
    // Pixels with alpha below 192 are left out of both the solid count and the hue count.
    if (pixels.rgba[i + 3] < 192) continue;
    ++opaque;
    ++hues[hueOf(&pixels.rgba[i])];
  }
  const long area = static_cast<long>(size) * size;
  // The solid area must lie between one eighth and three quarters of the square. At 16 px that
  // means more than 32 and fewer than 192 pixels.
  EXPECT_GT(opaque, area / 8) << "too little of the picture is solid";
  EXPECT_LT(opaque, area * 3 / 4) << "the ground is not transparent";
  for (auto [hue, name] : {std::pair{Hue::kBlue, "blue"}, std::pair{Hue::kRed, "red"}, std::pair{Hue::kGreen, "green"},
                           std::pair{Hue::kYellow, "yellow"}}) {
    // Each of the four hues must cover more than a twelfth of the solid pixels; 600 solid pixels
    // need over 50 of each.
    EXPECT_GT(hues[hue], opaque / 12) << "hardly any " << name;
  }
}

TEST(Icons, EveryPngIsTheFourColourEmblemAtItsSize) {
  const std::vector<std::pair<std::string, std::uint32_t>> files = {
      {"frontend/assets/icons/icon16.png", 16},
      {"frontend/assets/icons/icon32.png", 32},
      {"frontend/assets/icons/icon48.png", 48},
      {"frontend/assets/icons/icon128.png", 128},
      {"host/icons/32x32.png", 32},
      {"host/icons/128x128.png", 128},
      {"host/icons/128x128@2x.png", 256},
  };
  for (const auto& [file, size] : files) {
    SCOPED_TRACE(file);
    expectEmblem(readBytes(repoFile(file)), size);
  }
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
          bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

TEST(Icons, IcoHoldsSixPngImagesFrom16To256) {
  const std::vector<std::uint8_t> ico = readBytes(repoFile("host/icons/icon.ico"));
  // These six bytes are the ICO header: reserved zero, type, and image count.
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(readLittleEndian16(ico, 0), 0);
  EXPECT_EQ(readLittleEndian16(ico, 2), 1);  // an icon, not a cursor
  ASSERT_EQ(readLittleEndian16(ico, 4), 6);

  const std::array<std::uint32_t, 6> sizes = {16, 24, 32, 48, 64, 256};
  // The header takes 6 bytes and each directory entry 16, so the first image starts at 6 + 16 * 6
  // = 102.
  std::size_t expectedOffset = 6 + 16 * sizes.size();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(sizes[i]));
    const std::size_t entry = 6 + 16 * i;
    ASSERT_LE(entry + 16, ico.size());
    // An ICO directory stores 256 as 0 in its one-byte width and height fields.
    const std::uint8_t stored = sizes[i] == 256 ? 0 : static_cast<std::uint8_t>(sizes[i]);
    EXPECT_EQ(ico[entry], stored);
    EXPECT_EQ(ico[entry + 1], stored);
    EXPECT_EQ(ico[entry + 2], 0);                       // no palette
    EXPECT_EQ(readLittleEndian16(ico, entry + 4), 1);   // planes
    EXPECT_EQ(readLittleEndian16(ico, entry + 6), 32);  // bits a pixel
    const std::uint32_t length = readLittleEndian32(ico, entry + 8);
    const std::uint32_t offset = readLittleEndian32(ico, entry + 12);
    // Images follow the directory back to back, and the last one ends the file.
    EXPECT_EQ(offset, expectedOffset);
    // Checked before slicing, so slice never reads past the end of the file.
    ASSERT_LE(std::size_t{offset} + length, ico.size());
    expectedOffset = std::size_t{offset} + length;
    expectEmblem(slice(ico, offset, length), sizes[i]);
  }
  // After the last image, the running end must equal the file size, so no bytes may trail the
  // images.
  EXPECT_EQ(expectedOffset, ico.size());
}

TEST(Icons, IcnsIsAWellFormedListOfPngElements) {
  const std::vector<std::uint8_t> icns = readBytes(repoFile("host/icons/icon.icns"));
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  // The big-endian length in the header counts the whole file, the header included.
  EXPECT_EQ(readBigEndian32(icns, 4), icns.size());

  // The PNG element types and the pixel size each stands for.
  const std::map<std::string, std::uint32_t> kTypes = {{"icp4", 16},  {"icp5", 32},  {"icp6", 64},   {"ic07", 128},
                                                       {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}, {"ic11", 32},
                                                       {"ic12", 64},  {"ic13", 256}, {"ic14", 512}};
  std::map<std::string, int> seen;
  std::size_t offset = 8;
  // Each element is a 4-byte type followed by a 4-byte big-endian length that includes these 8
  // header bytes. The PNG is the next length - 8 bytes.
  while (offset < icns.size()) {
    ASSERT_LE(offset + 8, icns.size()) << "truncated element header";
    const std::string type(icns.begin() + static_cast<std::ptrdiff_t>(offset),
                           icns.begin() + static_cast<std::ptrdiff_t>(offset + 4));
    const std::uint32_t length = readBigEndian32(icns, offset + 4);
    SCOPED_TRACE(type);
    // A length under 8 would make length - 8 wrap around and could keep offset from advancing.
    ASSERT_GE(length, 8u);
    ASSERT_LE(offset + length, icns.size()) << "element overruns the file";
    ASSERT_EQ(kTypes.count(type), 1u) << "not a PNG element type";
    expectEmblem(slice(icns, offset + 8, length - 8), kTypes.at(type));
    ++seen[type];
    offset += length;
  }
  EXPECT_EQ(offset, icns.size());
  // Only these five types must appear exactly once; the other known types may appear any number of
  // times.
  for (const char* type : {"icp4", "icp5", "ic07", "ic08", "ic09"}) {
    EXPECT_EQ(seen[type], 1) << type;
  }
}

}  // namespace
}  // namespace velm::artwork_tests
