#pragma once

#include <optional>

#include <gtk/gtk.h>

#include "context/configuration.hpp"

namespace velm {

// A top-level window from its settings: title, logical size, minimum size, resizability and the
// default icon. The system places it. Not shown yet.
GtkWindow* createWindow(const WindowConfig& config, const std::optional<WindowIcon>& icon);

}  // namespace velm
