#include "host/services/fs_module.hpp"

#include "host/services/bridge_answers.hpp"
#include "host/services/file_write.hpp"

namespace velm {

FsModule::FsModule() : allowed_(std::make_shared<AllowedPaths>()) {}

std::optional<BridgeAnswer> FsModule::call(std::string_view operation, const BridgeRequest& request) {
  if (operation != "write_file") return std::nullopt;
  if (auto failure = writeFileRequest(request, *allowed_)) return errorAnswer(*failure);
  return okAnswer(nullptr);
}

}  // namespace velm
