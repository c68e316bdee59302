#pragma once

#include <functional>
#include <string_view>

#include <gtk/gtk.h>

#include "host/services/save_dialog_presenter.hpp"

namespace velm {

// The native save dialog, modal to the requesting window. Shown on the main loop and answered
// when it closes; neither a worker nor the main thread waits for it.
class GtkSaveDialog final : public SaveDialogPresenter {
public:
  // Finds a window by label on the main thread; null when there is none (no owner then).
  using WindowFinder = std::function<GtkWindow*(std::string_view label)>;
  explicit GtkSaveDialog(WindowFinder findWindow);

  void present(const std::string& windowLabel, const SaveDialogOptions& options, Answered answered) override;

private:
  WindowFinder findWindow_;
};

}  // namespace velm
