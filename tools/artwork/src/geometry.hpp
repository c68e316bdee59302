#pragma once

// A pixel rectangle with both ends included, as the stamp's layout is written down.
namespace velm::artwork {

struct PixelBox {
  int left;
  int top;
  int right;
  int bottom;

  [[nodiscard]] constexpr int width() const { return right - left + 1; }
  [[nodiscard]] constexpr int height() const { return bottom - top + 1; }
  [[nodiscard]] constexpr bool contains(int x, int y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
};

// A rectangle as the page's canvas calls name it: origin and size.
struct CanvasRect {
  int x;
  int y;
  int width;
  int height;

  [[nodiscard]] constexpr PixelBox box() const { return {x, y, x + width - 1, y + height - 1}; }
};

// The layout's boxes and rectangles with the names the layout file gives them.
struct NamedBox {
  const char* name;
  PixelBox box;
};

struct NamedRect {
  const char* name;
  CanvasRect rect;
};

}  // namespace velm::artwork
