// The default window icon on Linux: the executable's embedded icon file, its image that best fits
// the system's large-icon size scaled to exactly that size, as RGBA for the application context.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "context/configuration.hpp"

namespace velm {

// A size in pixels; 0 where the system names none.
struct IconSize {
  int width = 0;
  int height = 0;
};

// The largest icon size that the X window manager asks windows for (WM_ICON_SIZE on the root
// window); 0 x 0 where there is no display or the window manager names none. Opens a display
// connection of its own, so it runs before the toolkit does, on any thread.
IconSize largeIconSize();

// The image of an icon file (its images in PNG form) that best fits width x height, scaled to
// exactly that size; none when the file or that image is damaged or of another kind.
std::optional<WindowIcon> iconFromIconFile(std::span<const std::uint8_t> file, std::uint32_t width,
                                           std::uint32_t height);

// The executable's icon at the system's large-icon size, 32 in a dimension that it gives as
// below 1; none when any step fails, which nothing reports.
std::optional<WindowIcon> loadDefaultWindowIcon(IconSize system, std::span<const std::uint8_t> file);
std::optional<WindowIcon> loadDefaultWindowIcon();

}  // namespace velm
