#include "emblem.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace velm::artwork {
namespace {

constexpr double kPi = std::numbers::pi;

struct Colour {
  double r, g, b;

  [[nodiscard]] Colour shade(double factor) const {
    auto f = [factor](double c) { return std::clamp(c * factor, 0.0, 1.0); };
    return {f(r), f(g), f(b)};
  }
  [[nodiscard]] Colour tint(double amount) const {
    auto t = [amount](double c) { return c + (1.0 - c) * amount; };
    return {t(r), t(g), t(b)};
  }
};

constexpr std::array<Colour, 4> kArmColours = {{
    {0.13, 0.42, 0.86},  // blue
    {0.87, 0.22, 0.20},  // red
    {0.16, 0.63, 0.33},  // green
    {0.97, 0.73, 0.10},  // yellow
}};

// Geometry in arm widths. Each arm has its own frame: origin at its wrist (a corner of the
// ring), x along the arm towards the next corner, y towards the middle of the ring.
constexpr double kSide = 2.55;     // corner to corner: one hand's length
constexpr double kForearm = 0.52;  // half width at the cuff
constexpr double kWrist = 0.40;    // half width at the wrist
constexpr double kPalm = 0.50;     // half width across the knuckles
constexpr double kKnuckles = kSide - 0.55;
constexpr double kFingerEnd = kSide + 0.50;

struct Style {
  double tail;     // forearm showing beyond the corner
  double outline;  // in arm widths; 0 draws none
  double gap;      // clear ground between overlapping parts; 0 leaves none
  bool details;    // cuff, crease, finger and knuckle lines
};

void setColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Roundness: a gradient across the part, lighter on the ring's outer side.
void fillShaded(cairo_t* cr, const Colour& base, double fromY, double toY) {
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, fromY, 0, toY);
  const Colour light = base.tint(0.22);
  const Colour dark = base.shade(0.82);
  cairo_pattern_add_color_stop_rgb(gradient, 0.0, light.r, light.g, light.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1.0, dark.r, dark.g, dark.b);
  cairo_set_source(cr, gradient);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(gradient);
}

void outline(cairo_t* cr, const Colour& base, const Style& style) {
  if (style.outline <= 0.0) {
    cairo_new_path(cr);
    return;
  }
  setColour(cr, base.shade(0.55));
  cairo_set_line_width(cr, style.outline);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void capsule(cairo_t* cr, double x0, double x1, double y, double half) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1, y, half, -kPi / 2, kPi / 2);
  cairo_arc(cr, x0, y, half, kPi / 2, 3 * kPi / 2);
  cairo_close_path(cr);
}

void forearm(cairo_t* cr, const Colour& c, const Style& style) {
  cairo_move_to(cr, -style.tail, -kForearm);
  cairo_curve_to(cr, -style.tail * 0.55, -kForearm - 0.05, -0.45, -kWrist - 0.02, 0.1, -kWrist);
  cairo_line_to(cr, 0.1, kWrist);
  cairo_curve_to(cr, -0.5, kWrist + 0.04, -style.tail * 0.6, kForearm + 0.02, -style.tail, kForearm);
  cairo_close_path(cr);
  fillShaded(cr, c, -kForearm, kForearm);
  outline(cr, c, style);
  if (style.details) {
    // The sleeve's cuff where the forearm leaves the picture.
    cairo_rectangle(cr, -style.tail - 0.02, -kForearm - 0.06, 0.34, 2 * kForearm + 0.12);
    fillShaded(cr, c.shade(0.7), -kForearm, kForearm);
    outline(cr, c, style);
  }
}

void palm(cairo_t* cr, const Colour& c, const Style& style) {
  cairo_move_to(cr, 0.0, -kWrist);
  cairo_curve_to(cr, 0.7, -kWrist - 0.02, kKnuckles - 0.9, -kPalm - 0.02, kKnuckles, -kPalm);
  cairo_line_to(cr, kKnuckles, kPalm);
  cairo_curve_to(cr, kKnuckles - 0.9, kPalm + 0.02, 0.7, kWrist + 0.02, 0.0, kWrist);
  cairo_close_path(cr);
  fillShaded(cr, c, -kPalm, kPalm);
  outline(cr, c, style);
  if (style.details) {
    // Wrist crease, the faint line where the hand begins.
    cairo_move_to(cr, 0.28, -kWrist + 0.08);
    cairo_curve_to(cr, 0.34, -0.1, 0.34, 0.1, 0.28, kWrist - 0.08);
    setColour(cr, c.shade(0.7));
    cairo_set_line_width(cr, style.outline * 0.7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
}

// The fist over the next arm's wrist: the back of the hand with four fingers curling round it
// (their tips just showing past its far side) and the thumb along the outside.
void fistOutline(cairo_t* cr) {
  constexpr int kFingers = 4;
  constexpr double width = 2.0 * kPalm / kFingers;
  const double back = kKnuckles - 0.2;
  cairo_move_to(cr, back, -kPalm);
  for (int f = 0; f < kFingers; ++f) {
    // The outer fingers are a little shorter, as they are on a real hand.
    const double reach = f == 0 || f == kFingers - 1 ? 0.14 : 0.0;
    const double tip = kFingerEnd - reach - width / 2;
    const double y = -kPalm + width * (f + 0.5);
    cairo_line_to(cr, tip, y - width / 2);
    cairo_arc(cr, tip, y, width / 2, -kPi / 2, kPi / 2);
  }
  cairo_line_to(cr, back, kPalm);
  cairo_curve_to(cr, back - 0.12, kPalm * 0.4, back - 0.12, -kPalm * 0.4, back, -kPalm);
  cairo_close_path(cr);
}

void fist(cairo_t* cr, const Colour& c, const Style& style) {
  const double gap = style.gap;
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

  // Thumb first, so the fingers lie over its root.
  capsule(cr, kKnuckles - 0.8, kSide - 0.05, -kPalm - 0.02, 0.19);
  if (gap > 0.0) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(cr, gap);
    cairo_stroke_preserve(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  fillShaded(cr, c.tint(0.06), -kPalm - 0.2, -kPalm + 0.2);
  outline(cr, c, style);

  fistOutline(cr);
  if (gap > 0.0) {
    // A hair of clear ground round the fist keeps it apart from the arm it holds.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(cr, gap);
    cairo_stroke_preserve(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  fillShaded(cr, c.tint(0.08), -kPalm, kPalm);
  // The fingers turn away under the arm they hold: darken towards their tips.
  cairo_save(cr);
  cairo_clip_preserve(cr);
  cairo_pattern_t* curl = cairo_pattern_create_linear(kSide - 0.15, 0, kFingerEnd, 0);
  cairo_pattern_add_color_stop_rgba(curl, 0.0, 0, 0, 0, 0.0);
  cairo_pattern_add_color_stop_rgba(curl, 1.0, 0, 0, 0, 0.30);
  cairo_set_source(cr, curl);
  cairo_paint(cr);
  cairo_pattern_destroy(curl);
  cairo_restore(cr);
  outline(cr, c, style);

  if (style.details) {
    constexpr int kFingers = 4;
    constexpr double width = 2.0 * kPalm / kFingers;
    setColour(cr, c.shade(0.62));
    cairo_set_line_width(cr, style.outline * 0.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int f = 1; f < kFingers; ++f) {
      const double y = -kPalm + width * f;
      cairo_move_to(cr, kFingerEnd - 0.2, y);
      cairo_line_to(cr, kKnuckles + 0.12, y);
    }
    cairo_stroke(cr);
    // The knuckles' ridge across the back of the fist.
    setColour(cr, c.tint(0.35));
    cairo_set_line_width(cr, style.outline * 0.9);
    cairo_move_to(cr, kKnuckles + 0.02, -kPalm + 0.1);
    cairo_curve_to(cr, kKnuckles + 0.1, -0.2, kKnuckles + 0.1, 0.2, kKnuckles + 0.02, kPalm - 0.1);
    cairo_stroke(cr);
  }
}

// Moves the drawing into arm i's frame: the ring's corners in order round the square.
void enterArmFrame(cairo_t* cr, int arm) {
  const double half = kSide / 2;
  static constexpr std::array<std::array<double, 2>, 4> kCorners = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
  cairo_translate(cr, kCorners[arm][0] * half, kCorners[arm][1] * half);
  cairo_rotate(cr, arm * kPi / 2);
}

using Layer = void (*)(cairo_t*, const Colour&, const Style&);

void drawLayer(cairo_t* cr, Layer layer, const Style& style) {
  for (int arm = 0; arm < 4; ++arm) {
    cairo_save(cr);
    enterArmFrame(cr, arm);
    layer(cr, kArmColours[arm], style);
    cairo_restore(cr);
  }
}

RgbaImage toStraightRgba(cairo_surface_t* surface, int size) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(size);
  image.height = static_cast<std::uint32_t>(size);
  image.rgba.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint32_t argb;
      std::memcpy(
          &argb,
          data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x) * 4, 4);
      const std::uint32_t a = argb >> 24;
      auto unpremultiply = [a](std::uint32_t c) {
        return static_cast<std::uint8_t>(a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
      p[0] = unpremultiply((argb >> 16) & 0xff);
      p[1] = unpremultiply((argb >> 8) & 0xff);
      p[2] = unpremultiply(argb & 0xff);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  return image;
}

}  // namespace

RgbaImage drawEmblem(int size) {
  if (size < 16) throw std::invalid_argument("emblem sizes start at 16 pixels");
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot create the emblem's drawing surface");
  }
  // Small icons show less forearm, so what is left is wide enough to read, and no outline.
  const bool small = size <= 32;
  const double tail = small ? 1.0 : 1.25;
  // The turned ring's far corners: a tail's outer edge along the diagonal, plus a margin.
  const double span = 2.0 * (kSide + tail + kForearm + 0.1) / std::sqrt(2.0) + 0.6;
  const double unit = size / span;
  const Style style{tail, small ? 0.0 : std::max(0.05, 0.55 / unit),
                    size >= 24 ? std::max(0.08, (small ? 0.75 : 1.1) / unit) : 0.0, size >= 48};

  cairo_translate(cr.get(), size / 2.0, size / 2.0);
  cairo_scale(cr.get(), unit, unit);
  cairo_rotate(cr.get(), kPi / 4);
  drawLayer(cr.get(), forearm, style);
  drawLayer(cr.get(), palm, style);
  drawLayer(cr.get(), fist, style);
  return toStraightRgba(surface.get(), size);
}

}  // namespace velm::artwork
