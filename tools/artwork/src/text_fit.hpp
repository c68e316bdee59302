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

struct TextLook {
  double embolden = 0.0;       // pixels of outline all round, for a heavier face
  bool spreadLetters = false;  // widen by letter spacing rather than by stretching the glyphs
};

// Draws the text so that its ink (not its advance box) fills the box. Antialiased, unhinted.
FitResult fillTextInBox(cairo_t* cr, const FontChoice& font, const std::string& text, const PixelBox& box,
                        TextLook look = {});

}  // namespace velm::artwork
