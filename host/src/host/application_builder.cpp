#include "host/application_builder.hpp"

#include <utility>

#include "context/fatal_stop.hpp"

namespace velm {

std::optional<std::string> serviceNameProblem(std::string_view name) {
  // "core" addresses the built-in modules' permissions and "velm" is the host's own name.
  for (std::string_view reserved : {std::string_view("core"), std::string_view("velm")})
    if (name == reserved)
      return "service name `" + std::string(name) + "` is reserved and cannot be used by a service";
  return std::nullopt;
}

void ApplicationBuilder::registerService(HostService service) {
  if (auto problem = serviceNameProblem(service.module->name())) fatalStop("valid plugin: " + *problem);
  services.push_back(std::move(service));
}

}  // namespace velm
