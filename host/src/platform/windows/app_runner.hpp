#pragma once

#include "context/configuration.hpp"
#include "host/application_builder.hpp"
#include "platform/windows/window_list.hpp"

namespace velm {

// Builds the application from the builder and the context and runs the event loop on the main
// thread until the last window is gone; then the process exits with code 0. A failure to build
// is the fatal stop "Could not start VELM Inkwarden: …"; a window or web view that cannot be
// created, among them every web view when the WebView2 runtime is missing (after the dialog that
// says so), the fatal stop "Failed to setup app: …".
[[noreturn]] void runApplication(ApplicationBuilder builder, ApplicationContext context, WindowList& windows);

}  // namespace velm
