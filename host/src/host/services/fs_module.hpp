#pragma once

#include <memory>

#include "host/bridge_module.hpp"
#include "host/services/allowed_paths.hpp"

namespace velm {

// The file-system service, module "fs": the file write, limited to the paths of `allowedPaths`.
// Its streaming operations are not served; the page sends each file whole.
class FsModule final : public BridgeModule {
public:
  FsModule();
  std::string_view name() const override { return "fs"; }
  std::optional<BridgeAnswer> call(std::string_view operation, const BridgeRequest& request) override;

  // Created empty with the service; the save dialog adds to it.
  const std::shared_ptr<AllowedPaths>& allowedPaths() const { return allowed_; }

private:
  std::shared_ptr<AllowedPaths> allowed_;
};

}  // namespace velm
