// The default window icon on Linux: made from the icon file the executable carries, at the size
// the system asks for, with damaged files giving none and saying nothing.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/embedded_window_icon.hpp"
#include "platform/gtk/default_window_icon.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a whole file below the repository root, whose location the build passes in as a macro.
Bytes readRepoFile(const std::string& relative) {
  std::ifstream in(std::string(VELM_REPO_ROOT) + "/" + relative, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian 32-bit value, the form the icon directory uses for sizes and offsets. The
// top byte is cast first so the shift by 24 is done unsigned, not on a promoted int.
std::uint32_t read32(const Bytes& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Decodes with libpng's simplified API into tightly packed 8-bit RGBA (row stride 0), width ×
// height × 4 bytes. A failed read is reported as a test failure rather than thrown.
Bytes decodePng(const Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGBA;
  Bytes rgba(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
  return rgba;
}

// Works in two passes: the first call, with a null buffer, only reports the size needed, and the
// second writes; the final resize trims to what was written.
Bytes encodePng(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes png(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
  png.resize(size);
  return png;
}

// Repeats one pixel width × height times; for example, 2 × 2 of a 4-byte pixel gives 16 bytes.
Bytes solid(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixel) {
  Bytes rgba;
  for (std::uint32_t i = 0; i < width * height; ++i) rgba.insert(rgba.end(), pixel.begin(), pixel.end());
  return rgba;
}

// The width and height go only into the directory entry and need not match the data, which lets a
// test build an entry that disagrees with its image.
struct Image {
  std::uint32_t width;
  std::uint32_t height;
  Bytes data;  // PNG, or anything else a test puts there
};

void put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

// An icon file: header, one directory entry per image, then the images.
Bytes iconFile(const std::vector<Image>& images) {
  Bytes out;
  put16(out, 0);
  // Type 1 marks an icon file; the cursor case below changes this field to 2.
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(images.size()));
  // Images follow the 6-byte header and the 16-byte entries, so with three images the first starts
  // at byte 54.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const Image& image : images) {
    // A size byte holds 0 to 255, so 256 is written as 0, which EditorIcon::image reads back as
    // 256.
    out.push_back(static_cast<std::uint8_t>(image.width == 256 ? 0 : image.width));
    out.push_back(static_cast<std::uint8_t>(image.height == 256 ? 0 : image.height));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(image.data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(image.data.size());
  }
  for (const Image& image : images) out.insert(out.end(), image.data.begin(), image.data.end());
  return out;
}

Image pngImage(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  return {width, height, encodePng(width, height, rgba)};
}

// The editor's icon file, image by image, as the directory lists them.
struct EditorIcon {
  Bytes file = readRepoFile("host/icons/icon.ico");

  // Scans the first six entries for the one of this size and decodes its PNG, so it expects at
  // least six entries laid out as iconFile writes them.
  Bytes image(std::uint32_t size) const {
    for (std::size_t i = 0; i < 6; ++i) {
      const std::size_t entry = 6 + i * 16;
      if ((file[entry] ? file[entry] : 256u) != size) continue;
      const std::uint32_t length = read32(file, entry + 8);
      const std::uint32_t offset = read32(file, entry + 12);
      return decodePng(Bytes(file.begin() + offset, file.begin() + offset + length));
    }
    ADD_FAILURE() << "no " << size << "-pixel image";
    return {};
  }
};

// A size of {0, 0} means the system names no size; 4096 bytes is 32 × 32 pixels at 4 bytes each.
TEST(DefaultWindowIcon, IsThe32PixelImageWithItsAlphaWhereTheSystemNamesNoSize) {
  const EditorIcon editor;
  const auto embedded = velm::embeddedWindowIconFile();
  ASSERT_EQ(Bytes(embedded.begin(), embedded.end()), editor.file) << "the program carries host/icons/icon.ico";

  const auto icon = velm::loadDefaultWindowIcon({0, 0}, embedded);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->rgba.size(), 4096u);
  EXPECT_EQ(icon->rgba, editor.image(32));
}

TEST(DefaultWindowIcon, TakesTheImageOfTheSystemsSizeUnchanged) {
  const EditorIcon editor;
  for (int size : {16, 24, 32, 48, 64, 256}) {
    const auto icon = velm::loadDefaultWindowIcon({size, size}, editor.file);
    ASSERT_TRUE(icon.has_value()) << size;
    EXPECT_EQ(icon->width, static_cast<std::uint32_t>(size));
    EXPECT_EQ(icon->rgba, editor.image(static_cast<std::uint32_t>(size))) << size;
  }
}

// Each dimension is replaced on its own: {48, 0} gives 48 × 32, not 32 × 32.
TEST(DefaultWindowIcon, EachDimensionBelowOneBecomes32) {
  const EditorIcon editor;
  for (auto [given, width, height] :
       {std::tuple{velm::IconSize{-3, 0}, 32u, 32u}, std::tuple{velm::IconSize{48, 0}, 48u, 32u},
        std::tuple{velm::IconSize{0, 64}, 32u, 64u}}) {
    const auto icon = velm::loadDefaultWindowIcon(given, editor.file);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, width);
    EXPECT_EQ(icon->height, height);
    EXPECT_EQ(icon->rgba.size(), std::size_t{width} * height * 4);
  }
}

TEST(IconFromIconFile, PicksTheClosestImageAndScalesItToExactlyTheSize) {
  // Each image its own colour, so the result shows which one was taken.
  const Bytes file =
      iconFile({pngImage(16, 16, solid(16, 16, {255, 0, 0, 255})), pngImage(32, 32, solid(32, 32, {0, 255, 0, 255})),
                pngImage(48, 48, solid(48, 48, {0, 0, 255, 255}))});
  struct Case {
    std::uint32_t size;
    std::vector<std::uint8_t> colour;
  };
  // The image nearest in size is taken. At 20 the 16-pixel image is 4 away and the 32-pixel one
  // 12, so red; at 26 green is 6 away and red 10, so green; 8 and 100 come from scaling the
  // smallest and largest.
  const std::vector<Case> cases = {
      {8, {255, 0, 0, 255}},  {20, {255, 0, 0, 255}},  {26, {0, 255, 0, 255}},
      {32, {0, 255, 0, 255}}, {36, {0, 255, 0, 255}},  {40, {0, 0, 255, 255}},  // as close to 32 as to 48: the larger
      {44, {0, 0, 255, 255}}, {100, {0, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    const auto icon = velm::iconFromIconFile(file, c.size, c.size);
    ASSERT_TRUE(icon.has_value()) << c.size;
    EXPECT_EQ(icon->width, c.size);
    EXPECT_EQ(icon->height, c.size);
    EXPECT_EQ(icon->rgba, solid(c.size, c.size, c.colour)) << "at " << c.size;
  }
}

TEST(IconFromIconFile, ScalingKeepsThePictureInPlaceAndLendsNoColourFromTransparentPixels) {
  // Left half opaque blue, right half transparent green.
  Bytes halves;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const Bytes pixel = x < 2 ? Bytes{0, 0, 255, 255} : Bytes{0, 255, 0, 0};
      halves.insert(halves.end(), pixel.begin(), pixel.end());
    }
  // Halving 4 × 4 to 2 × 2 maps each 2 × 2 block to one pixel, so the left column stays opaque
  // blue and the right column is all zero, colour included.
  const auto half = velm::iconFromIconFile(iconFile({pngImage(4, 4, halves)}), 2, 2);
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(half->rgba, (Bytes{0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0}));

  // Opaque red beside transparent green, into one pixel: red at half coverage, no green in it.
  const auto blended = velm::iconFromIconFile(iconFile({pngImage(2, 1, {255, 0, 0, 255, 0, 255, 0, 0})}), 1, 1);
  ASSERT_TRUE(blended.has_value());
  // Red keeps 255 because colour is weighted by alpha, so the transparent green adds nothing,
  // while alpha averages 255 and 0 to 128.
  EXPECT_EQ(blended->rgba, (Bytes{255, 0, 0, 128}));
}

TEST(IconFromIconFile, ADamagedFileGivesNoIconAndSaysNothing) {
  const EditorIcon editor;
  const Bytes png32 = encodePng(32, 32, solid(32, 32, {10, 20, 30, 255}));
  Bytes flipped = png32;
  flipped[png32.size() / 2] ^= 0x5a;  // inside the image data: its checksum no longer matches
  // The image data is not PNG; the resize pads it with zeros to 40 + 4096 + 128 = 4264 bytes.
  Bytes bitmap = {40, 0, 0, 0, 32, 0, 0, 0, 64, 0, 0, 0, 1, 0, 32, 0};
  bitmap.resize(40 + 32 * 32 * 4 + 32 * 4);
  Bytes imageCutShort = iconFile({{32, 32, png32}});
  // Dropping the last 40 bytes cuts into the only image, while its entry still claims the full
  // length.
  imageCutShort.resize(imageCutShort.size() - 40);
  Bytes farOffset = iconFile({{32, 32, png32}});
  // The first entry's offset field starts at byte 18: 6 header bytes plus 12 into the entry.
  farOffset[18] = 0xff;  // the entry's offset now points past the end
  farOffset[19] = 0xff;
  Bytes cursor = iconFile({{32, 32, png32}});
  // Byte 2 is the type field that iconFile sets to 1.
  cursor[2] = 2;
  Bytes directoryCutShort = iconFile({{32, 32, png32}, {48, 48, png32}});
  // Cutting to 20 bytes keeps the header and only 14 bytes of the first 16-byte entry.
  directoryCutShort.resize(20);
  Bytes otherSize = iconFile({pngImage(16, 16, solid(16, 16, {1, 2, 3, 255}))});
  // Bytes 6 and 7 are the first entry's width and height, while the PNG stays 16 × 16.
  otherSize[6] = otherSize[7] = 32;  // the entry says 32 x 32
  const Bytes editorCutShort(editor.file.begin(), editor.file.begin() + 2500);

  struct Case {
    const char* what;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"an empty file", {}},
      {"a file too short for its header", {0, 0, 1}},
      {"a cursor file", cursor},
      {"a file of no images", {0, 0, 1, 0, 0, 0}},
      {"a directory cut short", directoryCutShort},
      {"an image cut short", imageCutShort},
      {"an image beyond the end", farOffset},
      {"a bitmap image", iconFile({{32, 32, bitmap}})},
      {"a PNG with a damaged byte", iconFile({{32, 32, flipped}})},
      {"a PNG of another size than its entry", otherSize},
      {"the editor's icon cut short in its 32-pixel image", editorCutShort},
  };
  for (const Case& c : cases) {
    // Both streams are captured around this one call, so any output from it fails the empty check
    // below.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const auto icon = velm::iconFromIconFile(c.file, 32, 32);
    const std::string said = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_FALSE(icon.has_value()) << c.what;
    EXPECT_EQ(said, "") << c.what;
  }
}

}  // namespace
