// The save dialog on Windows: the system's common item save dialog, on a thread of its own in a
// single-threaded COM apartment, owned by the requesting window.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

#include "host/services/save_dialog_presenter.hpp"

namespace velm {

class Win32SaveDialog final : public SaveDialogPresenter {
public:
  // The native handle of a window by its label, or null; called on the main thread.
  using WindowLookup = std::function<HWND(std::string_view label)>;
  explicit Win32SaveDialog(WindowLookup windows) : windows_(std::move(windows)) {}

  void present(const std::string& windowLabel, const SaveDialogOptions& options, Answered answered) override;

private:
  WindowLookup windows_;
};

// Shows the dialog on the calling thread, which must be in a single-threaded apartment: the
// chosen path (UTF-8), or nothing when the user cancels.
std::optional<std::string> showSaveDialog(HWND owner, const SaveDialogOptions& options);

}  // namespace velm
