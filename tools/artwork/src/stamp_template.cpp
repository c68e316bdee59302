/*
 * Renders the approval stamp template with Cairo as coverage in a single 8-bit alpha channel, then
 * turns it into an RGBA image in one ink colour. drawStampTemplate first makes sure both fonts
 * resolve, then draws the frames, texts and rules onto an A8 surface. Next it copies that coverage
 * into a CoverageMap, wears it and scatters specks between the frames, and only then builds the
 * RGBA pixels. Every placement comes from the layout constants, and each fitted text's horizontal
 * stretch is printed to standard output as it is drawn.
 */
#include "stamp_template.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "stamp_layout.hpp"
#include "text_fit.hpp"
#include "wear.hpp"

namespace velm::artwork {
namespace {

constexpr double kPi = std::numbers::pi;

namespace L = layout;

// The heading's face: a heavy condensed sans of capitals (Debian fonts-bebas-neue). Labels,
// statement and hints use the bold sans that the page writes its entries in (Liberation,
// metric-compatible with Arial), in its narrow cut so the labels sit on their lines.
constexpr FontChoice kHeadingFont{"Bebas Neue", "Bold"};
constexpr FontChoice kLabelFont{"Liberation Sans Narrow", "Bold"};

constexpr const char* kHeadingText = "APPROVED FOR EXTENSION";
constexpr const char* kUntilLabelText = "Extended until:";
constexpr const char* kStatementText = "This extension is approved as stated above.";
constexpr const char* kApproverLabelText = "Approved by:";
constexpr const char* kAuthorizedLabelText = "Date:";
constexpr const char* kDateHintText = "(MM/DD/YYYY)";

// The seed is fixed, so every run wears the same spots. The specks use the next seed value and so
// draw from a separate stream.
constexpr std::uint64_t kWearSeed = 0x1106a11ce5ULL;

void roundedRect(cairo_t* cr, double left, double top, double right, double bottom, double radius) {
  // The radius is capped at half the width and height, so a thin bar gets fully rounded ends
  // instead of overlapping arcs. The new sub-path keeps this outline from joining a previous one.
  const double r = std::min({radius, (right - left) / 2, (bottom - top) / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, right - r, top + r, r, -kPi / 2, 0);
  cairo_arc(cr, right - r, bottom - r, r, 0, kPi / 2);
  cairo_arc(cr, left + r, bottom - r, r, kPi / 2, kPi);
  cairo_arc(cr, left + r, top + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A frame as the ring between two rounded rectangles, so each side can have its own width.
void frame(cairo_t* cr, const PixelBox& box, double radius, double side, double top, double bottom) {
  const double l = box.left;
  const double t = box.top;
  // PixelBox ends are inclusive, so the right and bottom path edges lie one past the last pixel.
  const double r = box.right + 1.0;
  const double b = box.bottom + 1.0;
  roundedRect(cr, l, t, r, b, radius);
  // With the outer frame's radius of 60 and side of 22, the inner outline is rounded at 38.
  roundedRect(cr, l + side, t + top, r - side, b - bottom, radius - side);
  // Even-odd turns the inner outline into a hole. The default rule is put back for the texts and
  // bars drawn later.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void bar(cairo_t* cr, const PixelBox& box) {
  // A radius of 2.5 is capped by roundedRect for bars under 5 pixels tall.
  roundedRect(cr, box.left, box.top, box.right + 1.0, box.bottom + 1.0, 2.5);
  cairo_fill(cr);
}

void report(const char* name, const FitResult& fit) {
  std::printf("  %-22s stretched %.3f across its natural width\n", name, fit.scaleX);
}

CoverageMap readCoverage(cairo_surface_t* surface) {
  // Flushing finishes pending drawing before the surface's memory is read directly.
  cairo_surface_flush(surface);
  CoverageMap map;
  map.width = cairo_image_surface_get_width(surface);
  map.height = cairo_image_surface_get_height(surface);
  map.value.resize(static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height));
  // A8 keeps one byte a pixel, with rows padded to the stride, so rows are indexed by stride and
  // not by width.
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      map.at(x, y) =
          data[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)] / 255.0;
    }
  }
  return map;
}

RgbaImage inkImage(const CoverageMap& map) {
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(map.width);
  image.height = static_cast<std::uint32_t>(map.height);
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
      p[0] = L::kInkRed;
      p[1] = L::kInkGreen;
      p[2] = L::kInkBlue;
      // Alpha is forced to zero outside the drawable area. The colour is the ink everywhere, so
      // straight alpha alone carries the drawing; a coverage of 0.5 becomes alpha 128.
      const bool drawable = L::kDrawable.contains(x, y);
      p[3] = drawable ? static_cast<std::uint8_t>(std::lround(std::clamp(map.at(x, y), 0.0, 1.0) * 255.0)) : 0;
    }
  }
  return image;
}

void drawLayout(cairo_t* cr) {
  // An A8 surface stores only alpha, so the source is opaque and its colour plays no part.
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);

  frame(cr, L::kOuterFrame, L::kOuterRadius, L::kOuterStrokeSide, L::kOuterStrokeTop, L::kOuterStrokeBottom);
  // The inner frame is rounded at 60 − 22 − 8 = 30 and has the same 10-pixel stroke on every side.
  frame(cr, L::kInnerFrame, L::kOuterRadius - L::kOuterStrokeSide - 8.0, L::kInnerStroke, L::kInnerStroke,
        L::kInnerStroke);

  // The heading alone spreads its letters instead of stretching them, and it is thickened by a
  // 4-pixel outline.
  report("heading", fillTextInBox(cr, kHeadingFont, kHeadingText, L::kHeading, {4.0, true}));
  bar(cr, L::kHeadingRule);

  report("extension label", fillTextInBox(cr, kLabelFont, kUntilLabelText, L::kUntilLabel));
  bar(cr, L::kUntilLine);
  report("first hint", fillTextInBox(cr, kLabelFont, kDateHintText, L::kUntilHint));

  report("statement", fillTextInBox(cr, kLabelFont, kStatementText, L::kStatement));

  report("approver label", fillTextInBox(cr, kLabelFont, kApproverLabelText, L::kApproverLabel));
  bar(cr, L::kApproverLine);
  report("authorization label", fillTextInBox(cr, kLabelFont, kAuthorizedLabelText, L::kAuthorizedLabel));
  bar(cr, L::kAuthorizedLineDrawn);
  report("second hint", fillTextInBox(cr, kLabelFont, kDateHintText, L::kAuthorizedHint));
}

}  // namespace

RgbaImage drawStampTemplate() {
  requireFont(kHeadingFont);
  requireFont(kLabelFont);

  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_A8, L::kWidth, L::kHeight), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  // cairo_create reports failure through the context's status rather than a null pointer.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot create the template's drawing surface");
  }
  drawLayout(cr.get());

  CoverageMap ink = readCoverage(surface.get());
  wearInk(ink, kWearSeed);
  // Stray ink in the gap between the two frames; inside the inner frame the page needs clear
  // ground around its texts.
  const PixelBox gap{L::kOuterFrame.left + L::kOuterStrokeSide, L::kOuterFrame.top + L::kOuterStrokeTop,
                     L::kOuterFrame.right - L::kOuterStrokeSide, L::kOuterFrame.bottom - L::kOuterStrokeBottom};
  // Places 220 specks, each wholly inside the gap and clear of the inner frame's box.
  scatterLooseSpecks(ink, gap, L::kInnerFrame, 220, kWearSeed + 1);
  return inkImage(ink);
}

}  // namespace velm::artwork
