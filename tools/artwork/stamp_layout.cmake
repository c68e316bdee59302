# The stamp's layout is written once, in frontend/src/stamp-layout.json, which the page reads
# as it is. This turns it into stamp_layout_data.hpp for the generator and the template's test:
# boxes ({left, top, right, bottom}, both ends included) become PixelBox constants, rectangles
# ([x, y, width, height], as the page's canvas calls take them) CanvasRect constants. Configuring
# again after an edit of the file (which CMake does by itself) brings the header up to date.
set(VELM_STAMP_LAYOUT_JSON ${VELM_REPO_ROOT}/frontend/src/stamp-layout.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELM_STAMP_LAYOUT_JSON})
file(READ ${VELM_STAMP_LAYOUT_JSON} velm_layout)

# "untilHint" -> "UntilHint"
function(velm_layout_title key out)
  string(SUBSTRING "${key}" 0 1 first)
  string(TOUPPER "${first}" first)
  string(SUBSTRING "${key}" 1 -1 rest)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

function(velm_layout_box out)
  foreach(end left top right bottom)
    string(JSON ${end} GET "${velm_layout}" ${ARGN} ${end})
  endforeach()
  set(${out} "{${left}, ${top}, ${right}, ${bottom}}" PARENT_SCOPE)
endfunction()

function(velm_layout_rect out)
  foreach(i 0 1 2 3)
    string(JSON v${i} GET "${velm_layout}" ${ARGN} ${i})
  endforeach()
  set(${out} "{${v0}, ${v1}, ${v2}, ${v3}}" PARENT_SCOPE)
endfunction()

string(JSON velm_width GET "${velm_layout}" width)
string(JSON velm_height GET "${velm_layout}" height)
string(JSON velm_ink GET "${velm_layout}" ink)
string(SUBSTRING "${velm_ink}" 1 2 velm_ink_red)
string(SUBSTRING "${velm_ink}" 3 2 velm_ink_green)
string(SUBSTRING "${velm_ink}" 5 2 velm_ink_blue)
velm_layout_box(velm_drawable drawable)

set(velm_layout_text "")
foreach(group frames elements)
  string(JSON count LENGTH "${velm_layout}" ${group})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON key MEMBER "${velm_layout}" ${group} ${i})
    velm_layout_title(${key} title)
    velm_layout_box(box ${group} ${key})
    string(APPEND velm_layout_text "inline constexpr PixelBox k${title}${box};\n")
    if(group STREQUAL "elements")
      string(APPEND velm_elements_table "    {\"${key}\", k${title}},\n")
    endif()
  endforeach()
endforeach()

string(APPEND velm_layout_text "\n// What the page clears, each named after the element it holds.\n")
string(JSON count LENGTH "${velm_layout}" clearedRects)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON key MEMBER "${velm_layout}" clearedRects ${i})
  velm_layout_title(${key} title)
  velm_layout_rect(rect clearedRects ${key})
  string(APPEND velm_layout_text "inline constexpr CanvasRect kCleared${title}${rect};\n")
  string(APPEND velm_cleared_table "    {\"${key}\", kCleared${title}},\n")
endforeach()

velm_layout_rect(velm_statement_source statementSource)
velm_layout_rect(velm_statement_target statementTarget)

file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/stamp_layout_data.hpp @ONLY CONTENT
"// Made by CMake from frontend/src/stamp-layout.json; edit that file, not this one.
#pragma once

#include \"geometry.hpp\"

namespace velm::artwork::layout {

inline constexpr int kWidth = ${velm_width};
inline constexpr int kHeight = ${velm_height};

// The ink ${velm_ink}; the drawing lives in the alpha channel only.
inline constexpr unsigned char kInkRed = 0x${velm_ink_red};
inline constexpr unsigned char kInkGreen = 0x${velm_ink_green};
inline constexpr unsigned char kInkBlue = 0x${velm_ink_blue};

// Nothing may be drawn outside this box.
inline constexpr PixelBox kDrawable${velm_drawable};

${velm_layout_text}
// The strip of the template that the page copies, stretched, over the cleared statement.
inline constexpr CanvasRect kStatementSource${velm_statement_source};
inline constexpr CanvasRect kStatementTarget${velm_statement_target};

// Every element inside the inner frame, by name.
inline constexpr NamedBox kElements[] = {
${velm_elements_table}};

inline constexpr NamedRect kClearedRects[] = {
${velm_cleared_table}};

}  // namespace velm::artwork::layout
")

add_library(velm-stamp-layout INTERFACE)
target_include_directories(velm-stamp-layout INTERFACE
  ${CMAKE_CURRENT_BINARY_DIR}/generated ${CMAKE_CURRENT_LIST_DIR}/src)
