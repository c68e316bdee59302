#include "artwork_outputs.hpp"

#include <cstdio>

#include "png_file.hpp"
#include "stamp_template.hpp"

namespace velm::artwork {
namespace {

void writePng(const std::filesystem::path& path, const RgbaImage& image) {
  writeBytes(path, encodePng(image));
  std::printf("wrote %s\n", path.string().c_str());
}

}  // namespace

void writeAllArtwork(const std::filesystem::path& root) {
  std::printf("stamp template:\n");
  writePng(root / "frontend" / "assets" / "stamp.png", drawStampTemplate());
}

}  // namespace velm::artwork
