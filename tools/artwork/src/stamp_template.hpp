#pragma once

#include "image.hpp"

namespace velm::artwork {

// The approval stamp template: ink #0c429e everywhere, the drawing in the alpha channel, worn
// like a rubber stamp. Deterministic: the same fonts give the same pixels.
RgbaImage drawStampTemplate();

}  // namespace velm::artwork
