// velm-artwork: draws the stamp template, the page's emblem and the application's icons and
// writes them into the repository. Built with the host, run by hand from the repository root:
//
//   make build && build/host/tools/artwork/velm-artwork .
//
// It needs the fonts it draws with: fonts-liberation2 (Liberation Sans Narrow Bold, metric-
// compatible with the Arial the page measures its entries in) and fonts-bebas-neue (the heading),
// both installed by `make deps`; the tool stops with a message naming the font when one is
// missing rather than draw with a substitute.
//
// Writes:
//   frontend/assets/stamp.png                       the stamp template, 1997 x 788
//   frontend/assets/icons/icon{16,32,48,128}.png    the page's emblem
//   host/icons/32x32.png, 128x128.png, 128x128@2x.png, icon.ico, icon.icns
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "artwork_outputs.hpp"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: velm-artwork REPOSITORY_ROOT\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  if (!std::filesystem::is_directory(root / "frontend" / "assets") || !std::filesystem::is_directory(root / "host")) {
    std::fprintf(stderr, "velm-artwork: %s is not the repository root (no frontend/assets, host)\n", argv[1]);
    return 2;
  }
  try {
    velm::artwork::writeAllArtwork(root);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velm-artwork: %s\n", error.what());
    return 1;
  }
  return 0;
}
