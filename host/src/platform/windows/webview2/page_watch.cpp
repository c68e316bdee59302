#include "platform/windows/webview2/page_watch.hpp"

// commctrl.h needs the types of windows.h first.
#include <commctrl.h>

#include <string>
#include <utility>

#include "context/wide_text.hpp"

namespace velm::webview2 {
namespace {
constexpr int kCloseButton = 100;
constexpr int kLoadAgainButton = 101;
}  // namespace

PageWatch::PageWatch(HWND window, UiQueue& ui, std::function<void()> loadAgain)
    : window_(window), ui_(ui), loadAgain_(std::move(loadAgain)) {}

void PageWatch::pageEnded() {
  const auto step = recovery_.pageEnded(PageRecovery::Clock::now());
  if (step == PageRecovery::Step::loadAgain) loadAgain_();
  tellUser(step);
}

void PageWatch::pageLoaded() { recovery_.pageLoaded(PageRecovery::Clock::now()); }

// One dialog at a time: a newer word replaces the one on screen, which is closed first (what it
// was answered with no longer counts).
void PageWatch::tellUser(PageRecovery::Step step) {
  if (showing_) {
    next_ = step;
    if (dialog_) PostMessageW(dialog_, WM_CLOSE, 0, 0);
    return;
  }
  showing_ = true;
  // Shown from the loop, not from inside the runtime's event: the dialog runs a loop of its own.
  ui_.post([this, step] { show(step); });
}

void PageWatch::show(PageRecovery::Step step) {
  int pressed = 0;
  for (;;) {
    const bool ask = step == PageRecovery::Step::ask;
    const std::wstring title = widen(kPageStoppedTitle);
    const std::wstring text = widen(ask ? kPageStoppedAgainText : kPageStoppedText);
    const std::wstring close = widen(kCloseLabel);
    const std::wstring loadAgain = widen(kLoadAgainLabel);
    const TASKDIALOG_BUTTON buttons[] = {{kCloseButton, close.c_str()}, {kLoadAgainButton, loadAgain.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = window_;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = title.c_str();
    config.pszContent = text.c_str();
    if (ask) {
      config.pButtons = buttons;
      config.cButtons = 2;
      config.nDefaultButton = kLoadAgainButton;
    } else {
      config.dwCommonButtons = TDCBF_OK_BUTTON;
    }
    config.pfCallback = onDialogEvent;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    pressed = 0;
    // A dialog that cannot be shown says nothing; the page has been loaded again all the same.
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) pressed = 0;
    dialog_ = nullptr;
    if (!next_) {
      showing_ = false;
      if (!ask || pressed == 0) return;
      // Closing the window ends the run; anything else (also Escape) loads the page again, which
      // loses nothing more: the page that was there has ended.
      if (pressed == kCloseButton) {
        DestroyWindow(window_);
      } else {
        recovery_.loadingAgain();
        loadAgain_();
      }
      return;
    }
    step = *next_;
    next_.reset();
  }
}

HRESULT CALLBACK PageWatch::onDialogEvent(HWND dialog, UINT event, WPARAM, LPARAM, LONG_PTR data) {
  auto* watch = reinterpret_cast<PageWatch*>(data);
  if (event == TDN_CREATED) {
    watch->dialog_ = dialog;
    // A word that came while the dialog was being made replaces it at once.
    if (watch->next_) PostMessageW(dialog, WM_CLOSE, 0, 0);
  } else if (event == TDN_DESTROYED) {
    watch->dialog_ = nullptr;
  }
  return S_OK;
}

}  // namespace velm::webview2
