/*
 * Fits a line of text with Pango and Cairo so that its inked outline fills a pixel box exactly,
 * and checks beforehand that a wanted font family is really installed. fillTextInBox lays the text
 * out at a fixed working size with hinting off and measures its ink extents. It can widen the text
 * by letter spacing to the box's proportions. It then adds the outline to the path under a scale
 * that maps the ink rectangle onto the inset box, and fills it.
 */
#include "text_fit.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace velm::artwork {
namespace {

// The text is laid out at this absolute size and scaled to its box afterwards, so only the ink's
// proportions carry over from it.
constexpr double kLayoutPixels = 200.0;

template <typename T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};

struct FontDescriptionFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

FontDescription describe(const FontChoice& font) {
  const std::string text = std::string(font.family) + " " + font.weight;
  FontDescription description(pango_font_description_from_string(text.c_str()));
  // The absolute size is in Pango units, PANGO_SCALE to a pixel.
  pango_font_description_set_absolute_size(description.get(), kLayoutPixels * PANGO_SCALE);
  return description;
}

void useOutlineMetrics(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Without hinting, neither the outline nor its measured extents are snapped to the working
  // size's pixel grid.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

}  // namespace

void requireFont(const FontChoice& font) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  std::unique_ptr<PangoContext, GObjectUnref<PangoContext>> context(pango_font_map_create_context(map));
  const FontDescription wanted = describe(font);
  std::unique_ptr<PangoFont, GObjectUnref<PangoFont>> loaded(
      pango_font_map_load_font(map, context.get(), wanted.get()));
  if (!loaded) throw std::runtime_error(std::string("font not found: ") + font.family);
  const FontDescription got(pango_font_describe(loaded.get()));
  const char* family = pango_font_description_get_family(got.get());
  // Fontconfig falls back to a similar family rather than failing, so the loaded font's family
  // name is what reveals a missing font.
  if (family == nullptr || std::string(family) != font.family) {
    throw std::runtime_error(std::string("font \"") + font.family + "\" is not installed (fontconfig offers \"" +
                             (family ? family : "nothing") + "\")");
  }
}

FitResult fillTextInBox(cairo_t* cr, const FontChoice& font, const std::string& text, const PixelBox& box,
                        TextLook look) {
  const double embolden = look.embolden;
  std::unique_ptr<PangoLayout, GObjectUnref<PangoLayout>> layout(pango_cairo_create_layout(cr));
  useOutlineMetrics(pango_layout_get_context(layout.get()));
  // The layout measures again with the new options only once it is told that its context changed.
  pango_layout_context_changed(layout.get());
  const FontDescription description = describe(font);
  pango_layout_set_font_description(layout.get(), description.get());
  pango_layout_set_text(layout.get(), text.c_str(), -1);

  // Half a pixel of inset keeps the antialiased rim inside the box as well.
  const double inset = 0.5 + embolden;
  const double left = box.left + inset;
  const double top = box.top + inset;
  const double width = box.width() - 2.0 * inset;
  const double height = box.height() - 2.0 * inset;

  PangoRectangle ink;
  pango_layout_get_extents(layout.get(), &ink, nullptr);
  if (look.spreadLetters && ink.height > 0) {
    // Ink width grows by one spacing per letter gap; two rounds settle it to the pixel.
    const auto gaps = static_cast<double>(g_utf8_strlen(text.c_str(), -1) - 1);
    double spacing = 0.0;
    for (int round = 0; round < 2 && gaps > 0; ++round) {
      // This is the ink width the box's aspect asks for at the current ink height. For a box 10
      // times wider than tall, ink 40000 units high and 300000 wide, 400000 are wanted, which adds
      // about 4762 units of spacing per gap.
      const double wanted = width / height * ink.height;
      spacing = std::max(0.0, spacing + (wanted - ink.width) / gaps);
      PangoAttrList* attributes = pango_attr_list_new();
      pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(static_cast<int>(spacing)));
      pango_layout_set_attributes(layout.get(), attributes);
      pango_attr_list_unref(attributes);
      pango_layout_get_extents(layout.get(), &ink, nullptr);
    }
  }
  const double inkX = static_cast<double>(ink.x) / PANGO_SCALE;
  const double inkY = static_cast<double>(ink.y) / PANGO_SCALE;
  const double inkW = static_cast<double>(ink.width) / PANGO_SCALE;
  const double inkH = static_cast<double>(ink.height) / PANGO_SCALE;
  if (inkW <= 0.0 || inkH <= 0.0) throw std::runtime_error("text has no ink: " + text);

  const double naturalScale = height / inkH;
  // scaleX is the horizontal stretch beyond a uniform fit: 1.0 when box and ink share an aspect.
  // scaleY is always 1.
  const FitResult fit{width / inkW / naturalScale, 1.0};

  cairo_save(cr);
  cairo_translate(cr, left, top);
  // Maps the ink rectangle onto the inset box in three steps: move to the box corner, scale
  // unevenly, then bring the ink's top-left to the origin.
  cairo_scale(cr, width / inkW, height / inkH);
  cairo_translate(cr, -inkX, -inkY);
  pango_cairo_layout_path(cr, layout.get());
  // The path keeps the scaled shape, but restoring first makes the stroke width count in pixels
  // rather than being stretched with the text.
  cairo_restore(cr);
  cairo_fill_preserve(cr);
  if (embolden > 0.0) {
    cairo_set_line_width(cr, 2.0 * embolden);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  } else {
    // When there is no stroke, the preserved path is cleared so that the next fill does not draw
    // it again.
    cairo_new_path(cr);
  }
  return fit;
}

}  // namespace velm::artwork
