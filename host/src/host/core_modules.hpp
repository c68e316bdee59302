#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge_module.hpp"

namespace velm {

// What the window module reports of a window, read where the window lives.
struct WindowFacts {
  std::string title;
  std::uint32_t innerWidth = 0;   // device pixels
  std::uint32_t innerHeight = 0;  // device pixels
  double scaleFactor = 1;
  bool maximized = false;
  // Device pixels; the outer rectangle includes the frame where the window manager draws one.
  std::int32_t innerX = 0;
  std::int32_t innerY = 0;
  std::int32_t outerX = 0;
  std::int32_t outerY = 0;
  std::uint32_t outerWidth = 0;
  std::uint32_t outerHeight = 0;
  bool focused = false;
  bool visible = false;
  bool resizable = false;
  bool decorated = false;
  bool closable = false;
  bool fullscreen = false;
  bool minimized = false;
};

// The platform's view of its windows. Called on worker threads; an implementation fetches the
// facts on the thread that owns the window.
class WindowInspector {
public:
  virtual ~WindowInspector() = default;
  // nullopt: no window has this label.
  virtual std::optional<WindowFacts> facts(std::string_view windowLabel) = 0;
};

struct AppIdentity {
  std::string name;
  std::string version;
  std::string identifier;
};

// The built-in modules in their registration order: path, event, window, webview, app,
// resources, image, menu. An operation that is not served here answers nothing, which the
// dispatcher turns into the operation-not-found refusal.
std::vector<std::shared_ptr<BridgeModule>> makeCoreModules(AppIdentity identity,
                                                           std::shared_ptr<WindowInspector> windows);

// The bridge-channel module, registered after the core modules. No channel is ever opened, so it
// serves no data.
std::shared_ptr<BridgeModule> makeChannelModule();

}  // namespace velm
