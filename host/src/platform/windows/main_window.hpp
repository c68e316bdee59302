// A window of the configuration as a Win32 window: its title, its inner size and minimum inner
// size in logical pixels (scaled by the monitor's DPI), placed by the system, with the default
// window icon and no drop handling of the host's own.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "context/configuration.hpp"
#include "host/core_modules.hpp"

namespace velm {

struct WindowCallbacks {
  // The inner area changed size (device pixels); the web view follows it.
  std::function<void(RECT inner)> resized;
  // The window is gone.
  std::function<void()> destroyed;
};

// Creates and, when the configuration says so, shows and focuses the window; null on failure,
// with the system's error in GetLastError.
HWND createMainWindow(const WindowConfig& config, const std::optional<WindowIcon>& icon, WindowCallbacks callbacks);

// The window's scale factor: its DPI over 96.
double windowScaleFactor(HWND window);

// What the window module reports, read on the main thread.
WindowFacts windowFacts(HWND window);

}  // namespace velm
