/*
 * Renders each artwork image and writes it to disk, printing every path written. writeAllArtwork
 * writes the stamp template and four page-emblem sizes as PNGs under frontend/assets, then passes
 * the host icons folder to writeApplicationIcons. That helper encodes the emblem once per size
 * into a map and reuses those PNG bytes across the loose PNGs, the ICO and the ICNS, so each size
 * is drawn only once. writeFile is the one place where bytes reach disk and a line is printed.
 */
#include "artwork_outputs.hpp"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "emblem.hpp"
#include "icon_containers.hpp"
#include "png_file.hpp"
#include "stamp_template.hpp"

namespace velm::artwork {
namespace {

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  writeBytes(path, bytes);
  std::printf("wrote %s\n", path.string().c_str());
}

void writePng(const std::filesystem::path& path, const RgbaImage& image) { writeFile(path, encodePng(image)); }

void writeApplicationIcons(const std::filesystem::path& folder) {
  std::map<int, std::vector<std::uint8_t>> png;
  // 16 is the smallest size listed because drawEmblem throws below 16 pixels; indexing an unlisted
  // size later would silently insert an empty vector.
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) png[size] = encodePng(drawEmblem(size));

  writeFile(folder / "32x32.png", png[32]);
  writeFile(folder / "128x128.png", png[128]);
  // The @2x file holds the 256-pixel image, twice the 128 in its name.
  writeFile(folder / "128x128@2x.png", png[256]);
  writeFile(folder / "icon.ico",
            buildIco({{16, png[16]}, {24, png[24]}, {32, png[32]}, {48, png[48]}, {64, png[64]}, {256, png[256]}}));
  // Each element type names its pixel size; the @2x types reuse the larger images.
  writeFile(folder / "icon.icns", buildIcns({{{'i', 'c', 'p', '4'}, png[16]},
                                             {{'i', 'c', 'p', '5'}, png[32]},
                                             {{'i', 'c', 'p', '6'}, png[64]},
                                             {{'i', 'c', '0', '7'}, png[128]},
                                             {{'i', 'c', '0', '8'}, png[256]},
                                             {{'i', 'c', '0', '9'}, png[512]},
                                             {{'i', 'c', '1', '1'}, png[32]},
                                             {{'i', 'c', '1', '2'}, png[64]},
                                             {{'i', 'c', '1', '3'}, png[256]},
                                             {{'i', 'c', '1', '4'}, png[512]}}));
}

}  // namespace

void writeAllArtwork(const std::filesystem::path& root) {
  std::printf("stamp template:\n");
  writePng(root / "frontend" / "assets" / "stamp.png", drawStampTemplate());

  std::printf("page emblem:\n");
  for (int size : {16, 32, 48, 128}) {
    // The file name comes from the size, such as icon16.png; these sizes are drawn afresh rather
    // than shared with the icon map.
    writePng(root / "frontend" / "assets" / "icons" / ("icon" + std::to_string(size) + ".png"), drawEmblem(size));
  }

  std::printf("application icons:\n");
  writeApplicationIcons(root / "host" / "icons");
}

}  // namespace velm::artwork
