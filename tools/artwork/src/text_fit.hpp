#pragma once

#include <cairo.h>

#include <string>

#include "geometry.hpp"

namespace velm::artwork {

struct FontChoice {
  const char* family;  // a fontconfig family name
  const char* weight;  // pango weight word, e.g. "Bold"
};

// How much the text had to be stretched to fill its box (1 = its natural proportions).
struct FitResult {
  double scaleX;
  double scaleY;
};

// Fails with a clear message when fontconfig would substitute another family, so a machine
// without the font cannot quietly produce a different stamp.
void requireFont(const FontChoice& font);

// Draws the text so that its ink (not its advance box) fills the box, widened by `embolden`
// pixels of outline all round for a heavier face. Antialiased, unhinted.
FitResult fillTextInBox(cairo_t* cr, const FontChoice& font, const std::string& text,
                        const PixelBox& box, double embolden = 0.0);

}  // namespace velm::artwork
