#pragma once

#include <memory>

#include "host/bridge_module.hpp"
#include "host/services/allowed_paths.hpp"
#include "host/services/save_dialog_presenter.hpp"

namespace velm {

// The dialog service, module "dialog": the save dialog. A chosen path joins the file-system
// service's allowed paths before the answer goes back, so the write that follows is accepted.
class DialogModule final : public BridgeModule {
public:
  // `allowedPaths` is null when no file-system service is registered.
  DialogModule(std::shared_ptr<SaveDialogPresenter> presenter, std::shared_ptr<AllowedPaths> allowedPaths);
  std::string_view name() const override { return "dialog"; }
  // Waits for the dialog to close: only for callers that may block that long.
  std::optional<BridgeAnswer> call(std::string_view operation, const BridgeRequest& request) override;
  // Opens the dialog and returns; the answer follows when the dialog closes.
  bool callLater(std::string_view operation, const BridgeRequest& request, Answered answered) override;

private:
  std::shared_ptr<SaveDialogPresenter> presenter_;
  std::shared_ptr<AllowedPaths> allowed_;
};

// The page script of the dialog service, injected at document start after the bridge script: it
// replaces alert and confirm with requests of the dialog's message operation.
std::string_view dialogPageScript();

}  // namespace velm
