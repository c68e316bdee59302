// The icon file that the executable carries: host/icons/icon.ico in the editor. Each program links
// exactly one library made by velm_window_icon_file() (platform/CMakeLists.txt) that defines it.
#pragma once

#include <cstdint>
#include <span>

namespace velm {

std::span<const std::uint8_t> embeddedWindowIconFile();

}  // namespace velm
