#pragma once

#include "geometry.hpp"
#include "stamp_layout_data.hpp"

// Where every element of the stamp template stands comes from the layout file that the page's
// composition reads (stamp_layout_data.hpp, made from frontend/src/stamp-layout.json): the page
// clears and copies fixed rectangles of this image and writes its texts at fixed places. What
// follows is how this generator draws within those boxes.
namespace velm::artwork::layout {

inline constexpr int kOuterStrokeSide = 22;
inline constexpr int kOuterStrokeTop = 25;
inline constexpr int kOuterStrokeBottom = 23;
inline constexpr double kOuterRadius = 60.0;

inline constexpr int kInnerStroke = 10;

// The line's lower rows would fall into the rectangle that the page clears for the second hint
// and come out notched, so the drawn line stops above that rectangle.
inline constexpr PixelBox kAuthorizedLineDrawn{kAuthorizedLine.left, kAuthorizedLine.top, kAuthorizedLine.right,
                                               kClearedAuthorizedHint.y - 1};

}  // namespace velm::artwork::layout
