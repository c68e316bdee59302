#pragma once

#include <optional>
#include <string>

#include "host/services/save_dialog_options.hpp"

namespace velm {

// Shows a save dialog and waits for the user. Called on a bridge worker thread; an
// implementation runs its dialog wherever its toolkit needs it and blocks until it closes.
class SaveDialogPresenter {
public:
  virtual ~SaveDialogPresenter() = default;
  // The chosen file's full path (with the default extension already appended), or nothing when
  // the user cancels.
  virtual std::optional<std::string> present(const std::string& windowLabel,
                                             const SaveDialogOptions& options) = 0;
};

}  // namespace velm
