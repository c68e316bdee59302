#include "host/application_builder.hpp"

#include <utility>

#include "context/fatal_stop.hpp"

namespace velm {

Result<void> checkServiceName(std::string_view name) {
  // "core" addresses the built-in modules' permissions and "velm" is the host's own name.
  for (std::string_view reserved : {std::string_view("core"), std::string_view("velm")})
    if (name == reserved)
      return Failure{"service name `" + std::string(name) + "` is reserved and cannot be used by a service"};
  return {};
}

void ApplicationBuilder::registerService(HostService service) {
  if (const auto checked = checkServiceName(service.module->name()); !checked)
    fatalStop("valid plugin: " + checked.error());
  services.push_back(std::move(service));
}

}  // namespace velm
