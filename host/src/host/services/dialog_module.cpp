/*
 * Serves the dialog module's save operation: the payload becomes dialog options, the presenter
 * shows the dialog for the sending window, and its callback answers with the chosen path or null.
 * The blocking call runs callLater and waits on a promise that the callback fulfils, so both entry
 * points take the same path.
 */
#include "host/services/dialog_module.hpp"

#include <future>
#include <string>
#include <utility>

#include "host/bridge_answer.hpp"

namespace velm {

DialogModule::DialogModule(std::shared_ptr<SaveDialogPresenter> presenter, std::shared_ptr<AllowedPaths> allowedPaths)
    : presenter_(std::move(presenter)), allowed_(std::move(allowedPaths)) {}

bool DialogModule::callLater(std::string_view operation, const BridgeRequest& request, Answered answered) {
  if (operation != "save") return false;
  // The body bytes are read in place as text for the parser.
  const std::string_view payload(reinterpret_cast<const char*>(request.body.data()), request.body.size());
  const auto options = parseSaveDialogPayload(payload);
  if (!options) {
    // A malformed payload is answered at once; returning true still marks the operation as served.
    answered(bridgeError(options.error()));
    return true;
  }
  presenter_->present(request.sender.windowLabel, *options,
                      [allowed = allowed_, answered = std::move(answered)](std::optional<std::string> chosen) {
                        // A cancelled dialog or an empty path answers null and adds nothing to the
                        // allowed paths.
                        if (!chosen || chosen->empty()) return answered(bridgeResult(nullptr));
                        // On the list, with what stands there now, before the page hears the path.
                        if (allowed) allowed->add(*chosen);
                        answered(bridgeResult(*chosen));
                      });
  return true;
}

std::optional<BridgeAnswer> DialogModule::call(std::string_view operation, const BridgeRequest& request) {
  auto outcome = std::make_shared<std::promise<BridgeAnswer>>();
  auto answer = outcome->get_future();
  // callLater returns false only for an operation other than save, and then the future is never
  // waited on.
  if (!callLater(operation, request, [outcome](BridgeAnswer value) { outcome->set_value(std::move(value)); }))
    return std::nullopt;
  return answer.get();
}

}  // namespace velm
