// The default window icon on Windows: icon group 32512 of the executable at the system's
// large-icon size, read back as RGBA pixels for the application context.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "context/configuration.hpp"

namespace velm {

inline constexpr WORD kDefaultIconGroup = 32512;

// GetSystemMetrics, or a stand-in where a test needs an answer the system will not give.
using SystemMetricsFunction = int(WINAPI*)(int);

// Why an icon could not be loaded. Nothing shows it: loading degrades to no icon.
struct IconError {
  HRESULT code = E_FAIL;
  std::string message;  // empty when the code comes from the system's last error
};

// The executable's own icon; none when any step fails.
std::optional<WindowIcon> loadDefaultWindowIcon(SystemMetricsFunction metrics = GetSystemMetrics);

// Icon group 32512 of `module` at exactly width x height, as RGBA rows top-down.
std::variant<WindowIcon, IconError> loadIconGroup(HMODULE module, std::uint32_t width, std::uint32_t height);

// The bitmap as width x height 32-bit pixels, rows top-down, bytes blue, green, red, fourth.
std::variant<std::vector<std::uint8_t>, IconError> readBitmapPixels(HBITMAP bitmap, std::uint32_t width,
                                                                    std::uint32_t height);

}  // namespace velm
