#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/result.hpp"
#include "host/bridge_module.hpp"

namespace velm {

// A service as the builder holds it: its bridge module and the script it injects into every page.
struct HostService {
  std::shared_ptr<BridgeModule> module;
  std::string pageScript;  // empty: the service has none
};

// What the start-up assembles before the application is built. Everything else a builder could
// hold (commands, hooks, event handlers, menus, extra schemes, managed state) this program leaves
// empty, so the members for them do not exist.
struct ApplicationBuilder {
  std::string invokeKey;
  std::string bridgeScript;
  std::vector<HostService> services;  // in registration order

  // A reserved name is a fatal stop: "valid plugin: " + why.
  void registerService(HostService service);
};

// Whether a service may take this name; the failure says why not.
Result<void> checkServiceName(std::string_view name);

}  // namespace velm
