#include "host/services/dialog_module.hpp"

#include <string>
#include <utility>

#include "host/bridge_answer.hpp"

namespace velm {

DialogModule::DialogModule(std::shared_ptr<SaveDialogPresenter> presenter,
                           std::shared_ptr<AllowedPaths> allowedPaths)
    : presenter_(std::move(presenter)), allowed_(std::move(allowedPaths)) {}

std::optional<BridgeAnswer> DialogModule::call(std::string_view operation,
                                               const BridgeRequest& request) {
  if (operation != "save") return std::nullopt;
  std::string error;
  const std::string payload(request.body.begin(), request.body.end());
  const auto options = parseSaveDialogPayload(payload, error);
  if (!options) return bridgeError(error);

  auto chosen = presenter_->present(request.sender.windowLabel, *options);
  if (!chosen || chosen->empty()) return bridgeResult(nullptr);
  if (allowed_) allowed_->add(*chosen);
  return bridgeResult(*chosen);
}

}  // namespace velm
