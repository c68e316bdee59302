#pragma once

#include <functional>
#include <optional>

#include <windows.h>

#include "host/page_recovery.hpp"
#include "platform/windows/webview2/ui_queue.hpp"

namespace velm::webview2 {

// Brings the page back when a process of the web view ends without the host asking (see
// PageRecovery): `loadAgain` loads the start page afresh, and a task dialog of the window tells
// the user that unsaved stamps were lost. Lives on the window's thread, as long as the window.
class PageWatch {
public:
  PageWatch(HWND window, UiQueue& ui, std::function<void()> loadAgain);

  // The page's process ended.
  void pageEnded();
  // A load of the page finished.
  void pageLoaded();

private:
  void tellUser(PageRecovery::Step step);
  void show(PageRecovery::Step step);
  static HRESULT CALLBACK onDialogEvent(HWND dialog, UINT event, WPARAM, LPARAM, LONG_PTR data);

  HWND window_;
  UiQueue& ui_;
  std::function<void()> loadAgain_;
  PageRecovery recovery_;
  bool showing_ = false;
  HWND dialog_ = nullptr;                   // the dialog while it is on screen
  std::optional<PageRecovery::Step> next_;  // what replaces it once it has closed
};

}  // namespace velm::webview2
