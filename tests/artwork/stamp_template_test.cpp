// The stamp template as the page's composition relies on it: format, colour, where ink may and
// must stand. Read from the committed file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "png_reading.hpp"
#include "stamp_layout_data.hpp"

namespace velm::artwork_tests {
namespace {

struct Box {
  const char* name;
  int left, top, right, bottom;  // both ends included

  [[nodiscard]] bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  [[nodiscard]] Box grown(int by) const { return {name, left - by, top - by, right + by, bottom + by}; }
};

namespace layout = artwork::layout;

Box boxOf(const char* name, const artwork::PixelBox& box) { return {name, box.left, box.top, box.right, box.bottom}; }

// Everything drawn inside the inner frame, as the page's layout file places it.
const std::vector<Box> kElements = [] {
  std::vector<Box> elements;
  for (const artwork::NamedBox& element : layout::kElements) {
    elements.push_back(boxOf(element.name, element.box));
  }
  return elements;
}();

const Box& elementNamed(const std::string& name) {
  const auto found = std::find_if(kElements.begin(), kElements.end(), [&](const Box& e) { return e.name == name; });
  if (found == kElements.end()) throw std::logic_error("no element " + name);
  return *found;
}

const Box kDrawable = boxOf("drawable area", layout::kDrawable);
// The inner frame's stroke is about 10 pixels wide.
const Box kInsideInnerFrame = boxOf("inside the inner frame", layout::kInnerFrame).grown(-10);
constexpr int kInnerCornerRadius = 22;

// Inside the inner frame's inner edge, leaving out the rounded corners.
bool insideInnerFrame(int x, int y) {
  const Box& b = kInsideInnerFrame;
  if (!b.contains(x, y)) return false;
  const bool nearSide = x < b.left + kInnerCornerRadius || x > b.right - kInnerCornerRadius;
  const bool nearEnd = y < b.top + kInnerCornerRadius || y > b.bottom - kInnerCornerRadius;
  return !(nearSide && nearEnd);
}

class StampTemplate : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    bytes_ = new std::vector<std::uint8_t>(readBytes(repoFile("frontend/assets/stamp.png")));
    pixels_ = new Pixels(decodePng(*bytes_));
  }
  static void TearDownTestSuite() {
    delete pixels_;
    delete bytes_;
  }

  static const Pixels& pixels() { return *pixels_; }

  static double shareAtLeast(const Box& box, int alpha) {
    long hits = 0;
    long total = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
      for (int x = box.left; x <= box.right; ++x) {
        ++total;
        if (pixels().alpha(x, y) >= alpha) ++hits;
      }
    }
    return static_cast<double>(hits) / static_cast<double>(total);
  }

  static std::vector<std::uint8_t>* bytes_;
  static Pixels* pixels_;
};

std::vector<std::uint8_t>* StampTemplate::bytes_ = nullptr;
Pixels* StampTemplate::pixels_ = nullptr;

TEST_F(StampTemplate, IsPlainEightBitRgbaWithOnlyImageChunks) {
  const PngChunks chunks = readChunks(*bytes_);
  EXPECT_EQ(chunks.header.width, static_cast<std::uint32_t>(layout::kWidth));
  EXPECT_EQ(chunks.header.height, static_cast<std::uint32_t>(layout::kHeight));
  EXPECT_EQ(chunks.header.bitDepth, 8);
  EXPECT_EQ(chunks.header.colourType, 6);  // RGBA
  EXPECT_EQ(chunks.header.interlace, 0);

  // IHDR, one or more IDAT in a row, IEND: no gamma, colour space, profile or text.
  ASSERT_GE(chunks.types.size(), 3u);
  EXPECT_EQ(chunks.types.front(), "IHDR");
  EXPECT_EQ(chunks.types.back(), "IEND");
  for (std::size_t i = 1; i + 1 < chunks.types.size(); ++i) {
    EXPECT_EQ(chunks.types[i], "IDAT") << "chunk " << i;
  }
}

TEST_F(StampTemplate, EveryPixelHasTheInkColour) {
  long wrong = 0;
  for (std::size_t i = 0; i < pixels().rgba.size(); i += 4) {
    const std::uint8_t* p = &pixels().rgba[i];
    if (p[0] != layout::kInkRed || p[1] != layout::kInkGreen || p[2] != layout::kInkBlue) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(StampTemplate, NothingIsDrawnOutsideTheDrawableArea) {
  for (int y = 0; y < static_cast<int>(pixels().height); ++y) {
    for (int x = 0; x < static_cast<int>(pixels().width); ++x) {
      if (!kDrawable.contains(x, y)) {
        ASSERT_EQ(pixels().alpha(x, y), 0) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(StampTemplate, EveryElementFillsItsRectangle) {
  for (const Box& element : kElements) {
    SCOPED_TRACE(element.name);
    // The ink's extent, looked for a little beyond the rectangle, matches the rectangle.
    const Box search = element.grown(3);
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    for (int y = search.top; y <= search.bottom; ++y) {
      for (int x = search.left; x <= search.right; ++x) {
        if (pixels().alpha(x, y) < 128) continue;
        const bool ofAnother = std::any_of(kElements.begin(), kElements.end(),
                                           [&](const Box& e) { return &e != &element && e.contains(x, y); });
        if (ofAnother) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, 0) << "no ink at all";
    EXPECT_GE(left, element.left);
    EXPECT_LE(left, element.left + 4);
    EXPECT_LE(right, element.right);
    EXPECT_GE(right, element.right - 4);
    EXPECT_GE(top, element.top);
    EXPECT_LE(top, element.top + 4);
    EXPECT_LE(bottom, element.bottom);
    // The authorization line stops above the rectangle cleared for the second hint.
    EXPECT_GE(bottom, std::string(element.name) == "authorizedLine" ? 608 : element.bottom - 4);
    EXPECT_GT(shareAtLeast(element, 255), 0.15) << "too little opaque ink";
  }
}

TEST_F(StampTemplate, FramesAreSolidStrokes) {
  const std::vector<Box> strokes = {
      {"outer frame, left side", 58, 160, 79, 600}, {"outer frame, right side", 1920, 160, 1941, 600},
      {"outer frame, top", 160, 61, 1840, 85},      {"outer frame, bottom", 160, 679, 1840, 701},
      {"inner frame, left side", 87, 160, 96, 600}, {"inner frame, right side", 1904, 160, 1913, 600},
      {"inner frame, top", 160, 96, 1840, 105},     {"inner frame, bottom", 160, 661, 1840, 670},
  };
  for (const Box& stroke : strokes) {
    SCOPED_TRACE(stroke.name);
    const double opaque = shareAtLeast(stroke, 255);
    EXPECT_GT(opaque, 0.80);
    // Worn: some specks of the stroke did not print.
    EXPECT_LT(opaque, 0.995);
  }
  // The rounded corners leave the very corner of the frame's box bare.
  EXPECT_EQ(pixels().alpha(58, 61), 0);
  EXPECT_EQ(pixels().alpha(1941, 701), 0);
}

TEST_F(StampTemplate, IsTransparentInsideTheFramesWhereNoElementStands) {
  for (int y = kInsideInnerFrame.top; y <= kInsideInnerFrame.bottom; ++y) {
    for (int x = kInsideInnerFrame.left; x <= kInsideInnerFrame.right; ++x) {
      if (!insideInnerFrame(x, y)) continue;
      const bool inElement =
          std::any_of(kElements.begin(), kElements.end(), [&](const Box& e) { return e.grown(2).contains(x, y); });
      if (!inElement) {
        ASSERT_EQ(pixels().alpha(x, y), 0) << "stray ink at " << x << "," << y;
      }
    }
  }
}

TEST_F(StampTemplate, ClearedRectanglesHoldOnlyTheHintsAndTheStatement) {
  // Each cleared rectangle is named after the element it holds; the statement's holds the strip
  // that the page copies back.
  struct Cleared {
    Box cleared;
    Box holds;
  };
  const Box strip = boxOf("copied statement strip", layout::kStatementSource.box());
  std::vector<Cleared> rects;
  for (const artwork::NamedRect& rect : layout::kClearedRects) {
    const std::string name = rect.name;
    rects.push_back({boxOf(rect.name, rect.rect.box()), name == "statement" ? strip : elementNamed(name)});
  }
  ASSERT_EQ(rects.size(), 3u);
  for (const Cleared& rect : rects) {
    SCOPED_TRACE(std::string(rect.cleared.name) + ", cleared");
    long inside = 0;
    for (int y = rect.cleared.top; y <= rect.cleared.bottom; ++y) {
      for (int x = rect.cleared.left; x <= rect.cleared.right; ++x) {
        if (pixels().alpha(x, y) == 0) continue;
        ASSERT_TRUE(rect.holds.contains(x, y)) << "ink of another element at " << x << "," << y;
        ++inside;
      }
    }
    EXPECT_GT(inside, 1000);
  }
}

TEST_F(StampTemplate, HasSmoothEdgesAndLooseSpecksBetweenTheFrames) {
  long partial = 0;
  for (std::size_t i = 3; i < pixels().rgba.size(); i += 4) {
    if (pixels().rgba[i] > 0 && pixels().rgba[i] < 255) ++partial;
  }
  EXPECT_GT(partial, 5000) << "stroke edges are not antialiased";

  // The gap between the frames (columns 80 to 86 on the left) catches stray ink.
  long specks = 0;
  for (int y = 150; y <= 600; ++y) {
    for (int x = 81; x <= 85; ++x) {
      if (pixels().alpha(x, y) > 0) ++specks;
    }
  }
  EXPECT_GT(specks, 0);
  EXPECT_LT(specks, 5 * 451 / 4) << "the gap between the frames is filled in";
}

}  // namespace
}  // namespace velm::artwork_tests
