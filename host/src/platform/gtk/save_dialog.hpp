#pragma once

#include <functional>
#include <string_view>

#include <gtk/gtk.h>

#include "host/services/save_dialog_presenter.hpp"

namespace velm {

// The native save dialog, modal to the requesting window. Shown on the main loop while the
// request's worker waits; the main thread itself is never blocked by it.
class GtkSaveDialog final : public SaveDialogPresenter {
public:
  // Finds a window by label on the main thread; null when there is none (no owner then).
  using WindowFinder = std::function<GtkWindow*(std::string_view label)>;
  explicit GtkSaveDialog(WindowFinder findWindow);

  std::optional<std::string> present(const std::string& windowLabel,
                                     const SaveDialogOptions& options) override;

private:
  WindowFinder findWindow_;
};

}  // namespace velm
