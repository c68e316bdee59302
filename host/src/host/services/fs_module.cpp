/*
 * Serves the fs module's write_file operation by running the file write against the module's own
 * allowed-path list, answering null on success or the failure's text.
 */
#include "host/services/fs_module.hpp"

#include "host/bridge_answer.hpp"
#include "host/services/file_write.hpp"

namespace velm {

FsModule::FsModule() : allowed_(std::make_shared<AllowedPaths>()) {}

std::optional<BridgeAnswer> FsModule::call(std::string_view operation, const BridgeRequest& request) {
  if (operation != "write_file") return std::nullopt;
  const auto written = writeFileRequest(request, *allowed_);
  return written ? bridgeResult(nullptr) : bridgeError(written.error());
}

}  // namespace velm
