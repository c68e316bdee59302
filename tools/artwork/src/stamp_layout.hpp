#pragma once

#include "geometry.hpp"

// Where every element of the stamp template stands. The page's composition clears and copies
// fixed rectangles of this image and writes its texts at fixed places, so these numbers are part
// of the contract with frontend/src/artwork.js, not a matter of taste.
namespace velm::artwork::layout {

inline constexpr int kWidth = 1997;
inline constexpr int kHeight = 788;

// Ink #0c429e; the drawing lives in the alpha channel only.
inline constexpr unsigned char kInkRed = 0x0c;
inline constexpr unsigned char kInkGreen = 0x42;
inline constexpr unsigned char kInkBlue = 0x9e;

// Nothing may be drawn outside this box.
inline constexpr PixelBox kDrawable{58, 61, 1942, 701};

inline constexpr PixelBox kOuterFrame{58, 61, 1941, 701};
inline constexpr int kOuterStrokeSide = 22;
inline constexpr int kOuterStrokeTop = 25;
inline constexpr int kOuterStrokeBottom = 23;
inline constexpr double kOuterRadius = 60.0;

inline constexpr PixelBox kInnerFrame{87, 96, 1913, 670};
inline constexpr int kInnerStroke = 10;

inline constexpr PixelBox kHeading{119, 130, 1882, 270};
inline constexpr PixelBox kHeadingRule{117, 290, 1883, 309};

inline constexpr PixelBox kUntilLabel{133, 337, 638, 400};
inline constexpr PixelBox kUntilLine{667, 394, 1519, 407};
inline constexpr PixelBox kUntilHint{1541, 356, 1874, 407};

inline constexpr PixelBox kStatement{133, 436, 1504, 504};

inline constexpr PixelBox kApproverLabel{131, 543, 577, 618};
inline constexpr PixelBox kApproverLine{595, 598, 1328, 611};

inline constexpr PixelBox kAuthorizedLabel{1369, 541, 1540, 603};
// The line's lower rows would fall into the rectangle that the page clears for the second hint
// and come out notched, so the drawn line stops above row 612.
inline constexpr PixelBox kAuthorizedLine{1557, 596, 1887, 611};
inline constexpr PixelBox kAuthorizedHint{1583, 616, 1866, 656};

// What the page's composition clears, and the strip it copies and stretches.
inline constexpr CanvasRect kClearedUntilHint{1530, 340, 355, 75};
inline constexpr CanvasRect kClearedAuthorizedHint{1565, 612, 320, 45};
inline constexpr CanvasRect kClearedStatement{120, 425, 1770, 85};
inline constexpr CanvasRect kCopiedStatementStrip{125, 430, 1390, 75};

}  // namespace velm::artwork::layout
