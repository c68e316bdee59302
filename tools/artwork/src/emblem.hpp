#pragma once

#include "image.hpp"

namespace velm::artwork {

// The product's emblem: four stylised forearms in blue, red, green and yellow, each hand gripping
// the wrist of the next, together a square ring turned by 45 degrees; transparent ground, no text.
// Drawn afresh at each size so small icons get strokes that suit their size.
RgbaImage drawEmblem(int size);

}  // namespace velm::artwork
