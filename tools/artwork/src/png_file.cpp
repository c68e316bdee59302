/*
 * Turns an RGBA image into PNG bytes with libpng and stores byte vectors on disk. encodePng checks
 * the pixel buffer and creates the libpng structures. It hands the encoding to encodeRows, where
 * libpng's error jump lands, and frees the structures however that ends. The output goes into a
 * vector through a write callback rather than a file.
 */
#include "png_file.hpp"

#include <png.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace velm::artwork {
namespace {

// This is libpng's write callback: the I/O pointer set by png_set_write_fn is the output vector.
void appendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// Warnings are dropped. Errors still go to libpng's default handler, which jumps back to the
// setjmp in encodeRows.
void ignorePngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; this keeps everything it jumps over trivially destructible.
bool encodeRows(png_structp png, png_infop info, const RgbaImage& image, std::vector<std::uint8_t>* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, appendToVector, flushNothing);
  // Level 9 trades encoding time for the smallest files.
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = std::size_t{image.width} * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, image.rgba.data() + stride * y);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const RgbaImage& image) {
  // Both sizes must be nonzero and the buffer exactly four bytes a pixel, so every row read in
  // encodeRows lies inside it.
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    throw std::invalid_argument("PNG encoding needs a non-empty image of width x height x 4 bytes");
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignorePngWarning);
  if (png == nullptr) throw std::runtime_error("PNG encoding failed: out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("PNG encoding failed: out of memory");
  }
  std::vector<std::uint8_t> out;
  // This is only a capacity hint, a quarter of the raw pixel bytes; the vector grows as needed.
  out.reserve(std::size_t{image.width} * image.height);
  const bool encoded = encodeRows(png, info, image, &out);
  // The structures are freed before the result is checked, so a failed encoding does not leak
  // them.
  png_destroy_write_struct(&png, &info);
  if (!encoded) throw std::runtime_error("PNG encoding failed");
  return out;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // Written beside the target and renamed, so an interrupted run never leaves half a file.
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot create " + partial.string());
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + partial.string());
  }
  // The stream is closed at the end of the block above, before the rename replaces any earlier
  // file at path.
  std::filesystem::rename(partial, path);
}

}  // namespace velm::artwork
