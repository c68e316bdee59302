#pragma once

#include <filesystem>

namespace velm::artwork {

// Draws every image and writes it under the repository root, printing each path written.
void writeAllArtwork(const std::filesystem::path& root);

}  // namespace velm::artwork
