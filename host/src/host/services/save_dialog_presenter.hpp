#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/services/save_dialog_options.hpp"

namespace velm {

// Shows a save dialog. Called on a bridge worker thread; an implementation opens its dialog
// wherever its toolkit needs it and returns at once, so no worker waits on the user.
class SaveDialogPresenter {
public:
  // The chosen file's full path (with the default extension already appended), or nothing when
  // the user cancels. Called once, from any thread.
  using Answered = std::function<void(std::optional<std::string>)>;
  virtual ~SaveDialogPresenter() = default;
  virtual void present(const std::string& windowLabel, const SaveDialogOptions& options, Answered answered) = 0;
};

}  // namespace velm
