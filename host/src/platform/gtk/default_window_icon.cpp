/*
 * Picks, decodes and resizes one image of an icon file held in memory. bestEntry walks the file's
 * directory to choose the image nearest the wanted size. decodePng checks that this image is a PNG
 * of the size its entry states and decodes it to RGBA with libpng's simplified API, and scale
 * resamples it by area averaging. Any failing step yields no icon, and loadDefaultWindowIcon feeds
 * the embedded file and the system's large-icon size through this path.
 */
#include "platform/gtk/default_window_icon.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/embedded_window_icon.hpp"

namespace velm {
namespace {

// One directory record, widened: the sizes are 32-bit so that 256 fits, and length and offset
// locate the image's bytes within the file.
struct Entry {
  std::uint32_t width;
  std::uint32_t height;
  std::uint16_t bitCount;
  std::uint32_t length;
  std::uint32_t offset;
};

// Little-endian reads, as the directory stores its fields; callers have already checked that the
// bytes lie inside the file.
std::uint16_t read16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t read32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint32_t distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// The entry closest to the size asked for; of two equally close, the larger, since scaling down
// keeps more of the picture than scaling up; then the one with more colour bits.
std::optional<Entry> bestEntry(std::span<const std::uint8_t> file, std::uint32_t width, std::uint32_t height) {
  // The header is 6 bytes: a reserved 0, the type 1 for icons, and the image count; each directory
  // record after it is 16 bytes.
  if (file.size() < 6 || read16(&file[0]) != 0 || read16(&file[2]) != 1) return std::nullopt;
  const std::size_t count = read16(&file[4]);
  // Example: a count of 3 needs at least 6 + 48 = 54 bytes, so every record read below lies inside
  // the file.
  if (count == 0 || file.size() < 6 + count * 16) return std::nullopt;
  std::optional<Entry> best;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* at = &file[6 + i * 16];
    // A size byte of 0 stands for 256.
    const Entry entry{at[0] ? at[0] : 256u, at[1] ? at[1] : 256u, read16(at + 6), read32(at + 8), read32(at + 12)};
    if (!best) {
      best = entry;
      continue;
    }
    // Closeness is the sum of both dimensions' distances. For 48x48, a 32x32 entry and a 64x64
    // entry are both off by 32, so the tie goes to 64x64 by its area.
    const std::uint64_t off = std::uint64_t{distance(entry.width, width)} + distance(entry.height, height);
    const std::uint64_t bestOff = std::uint64_t{distance(best->width, width)} + distance(best->height, height);
    const std::uint64_t area = std::uint64_t{entry.width} * entry.height;
    const std::uint64_t bestArea = std::uint64_t{best->width} * best->height;
    if (off < bestOff || (off == bestOff && (area > bestArea || (area == bestArea && entry.bitCount > best->bitCount))))
      best = entry;
  }
  return best;
}

// The entry's PNG as straight RGBA; none for another kind of image, a damaged one, or one whose
// size is not the size its entry gives.
std::optional<std::vector<std::uint8_t>> decodePng(std::span<const std::uint8_t> file, const Entry& entry) {
  // The offset is checked against the size before it is subtracted, so the length test cannot wrap
  // around.
  if (entry.offset > file.size() || entry.length > file.size() - entry.offset) return std::nullopt;
  const std::uint8_t* data = file.data() + entry.offset;
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (entry.length < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) return std::nullopt;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // This reads only the header, which is enough to compare the image's size with its entry before
  // any pixels are decoded.
  if (!png_image_begin_read_from_memory(&image, data, entry.length)) return std::nullopt;
  if (image.width != entry.width || image.height != entry.height) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // A stride of 0 means rows packed at width * 4 bytes, which is what PNG_IMAGE_SIZE allotted for
  // RGBA.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return std::nullopt;
  return rgba;
}

// Each target pixel is the average of the source area it covers, weighted by coverage and by
// alpha, so that transparent pixels lend no colour to their neighbours.
std::vector<std::uint8_t> scale(const std::vector<std::uint8_t>& source, std::uint32_t sourceWidth,
                                std::uint32_t sourceHeight, std::uint32_t width, std::uint32_t height) {
  if (sourceWidth == width && sourceHeight == height) return source;
  std::vector<std::uint8_t> target(std::size_t{width} * height * 4);
  // Example: 64 down to 48 gives a step of 4/3. Target pixel 1 covers source 1.333 to 2.667, so
  // source pixels 1 and 2 each count 0.667.
  const double stepX = static_cast<double>(sourceWidth) / width;
  const double stepY = static_cast<double>(sourceHeight) / height;
  for (std::uint32_t y = 0; y < height; ++y) {
    const double top = y * stepY;
    const double bottom = top + stepY;
    for (std::uint32_t x = 0; x < width; ++x) {
      const double left = x * stepX;
      const double right = left + stepX;
      double sum[4] = {0, 0, 0, 0};  // premultiplied red, green, blue; alpha
      double covered = 0;
      for (auto sy = static_cast<std::uint32_t>(top); sy < sourceHeight && sy < bottom; ++sy) {
        const double h = std::min<double>(sy + 1, bottom) - std::max<double>(sy, top);
        for (auto sx = static_cast<std::uint32_t>(left); sx < sourceWidth && sx < right; ++sx) {
          const double weight = h * (std::min<double>(sx + 1, right) - std::max<double>(sx, left));
          if (weight <= 0) continue;
          const std::uint8_t* p = &source[(std::size_t{sy} * sourceWidth + sx) * 4];
          const double alpha = p[3] * weight;
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha;
          sum[3] += alpha;
          covered += weight;
        }
      }
      std::uint8_t* out = &target[(std::size_t{y} * width + x) * 4];
      // Such a pixel keeps the zeros the target was filled with.
      if (covered <= 0 || sum[3] <= 0) continue;  // fully transparent
      // Dividing by the alpha total undoes the premultiplying of colour. Alpha itself is the mean
      // over the covered area.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::lround(std::min(255.0, sum[c] / sum[3])));
      out[3] = static_cast<std::uint8_t>(std::lround(std::min(255.0, sum[3] / covered)));
    }
  }
  return target;
}

// A dimension the system gives as 0 or less becomes 32.
std::uint32_t dimension(int system) { return system < 1 ? 32u : static_cast<std::uint32_t>(system); }

}  // namespace

std::optional<WindowIcon> iconFromIconFile(std::span<const std::uint8_t> file, std::uint32_t width,
                                           std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  const auto entry = bestEntry(file, width, height);
  if (!entry) return std::nullopt;
  const auto pixels = decodePng(file, *entry);
  if (!pixels) return std::nullopt;
  return WindowIcon{scale(*pixels, entry->width, entry->height, width, height), width, height};
}

std::optional<WindowIcon> loadDefaultWindowIcon(IconSize system, std::span<const std::uint8_t> file) {
  return iconFromIconFile(file, dimension(system.width), dimension(system.height));
}

std::optional<WindowIcon> loadDefaultWindowIcon() {
  return loadDefaultWindowIcon(largeIconSize(), embeddedWindowIconFile());
}

}  // namespace velm
