#pragma once

#include "host/core_modules.hpp"

namespace velm {

// The window module's view of the registered windows, read on the main thread.
class GtkWindowInspector final : public WindowInspector {
public:
  std::optional<WindowFacts> facts(std::string_view windowLabel) override;
};

}  // namespace velm
