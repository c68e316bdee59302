// What the executable does up to the web view of window main, as small as the double-driven tests
// need it: the context, the composed application, the window and the event loop. The save dialog
// is answered by the test (the "dialog" operation sets the next answer; null cancels).
#include <windows.h>

#include <objbase.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "context/asset_provider.hpp"
#include "context/configuration.hpp"
#include "context/wide_text.hpp"
#include "driver.hpp"
#include "host/composition.hpp"
#include "host/services/save_dialog_options.hpp"
#include "platform/windows/webview2/main_web_view.hpp"

namespace {

using nlohmann::json;

// Answers every save dialog with the path the test last set through the "dialog" driver operation,
// and keeps giving that answer until the test sets another. The mutex guards the answer, the count
// and the title, which both set and present touch.
class AnsweredByTest final : public velm::SaveDialogPresenter {
public:
  void present(const std::string&, const velm::SaveDialogOptions& options, Answered answered) override {
    // The answer is copied under the lock and finished outside it, so the callback never runs
    // while the lock is held.
    std::optional<std::string> answer;
    {
      std::lock_guard guard(lock_);
      ++shown_;
      lastTitle_ = options.title.value_or("");
      answer = answer_;
    }
    // Only a chosen path gets the default extension of the dialog's options; a null answer passes
    // through untouched and cancels the dialog.
    if (answer) answer = velm::withDefaultExtension(*answer, velm::defaultExtension(options));
    answered(std::move(answer));
  }
  json set(const json& request) {
    std::lock_guard guard(lock_);
    // A missing "path" or any non-string value, null included, clears the answer. The reply gives
    // the number of dialogs shown so far and the last title, so a test can tell whether a dialog
    // appeared.
    const json path = request.value("path", json());
    answer_ = path.is_string() ? std::optional(path.get<std::string>()) : std::nullopt;
    return {{"shown", shown_}, {"lastTitle", lastTitle_}};
  }

private:
  std::mutex lock_;
  std::optional<std::string> answer_;
  int shown_ = 0;
  std::string lastTitle_;
};

// Gives no facts for any window name.
class NoWindowFacts final : public velm::WindowInspector {
public:
  std::optional<velm::WindowFacts> facts(std::string_view) override { return std::nullopt; }
};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Posting the quit message here makes GetMessageW return 0, so closing the window ends the loop
  // and wWinMain returns 0.
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto dialog = std::make_shared<AnsweredByTest>();
  // Registered before the application is built, so a test can set an answer before any dialog can
  // open.
  velm::webview2::testing::addDriverOperation("dialog", [dialog](const json& request) { return dialog->set(request); });

  velm::ApplicationBuilder builder = velm::prepareApplication(dialog);
  // The static context lives until the process ends, outlasting this function's frame.
  static velm::ApplicationContext context = velm::buildApplicationContext(velm::embeddedAssetTable());
  velm::ComposedApplication app =
      velm::composeApplication(std::move(builder), context, std::make_shared<NoWindowFacts>());
  // Only the first configured window is opened; front() needs the configuration to list at least
  // one window.
  const velm::WindowConfig& config = context.config.app.windows.front();

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"VelmStandInWindow";
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, velm::widen(config.title).c_str(), WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, static_cast<int>(config.width),
                                static_cast<int>(config.height), nullptr, nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOW);

  // The web view's creation completes later, inside the message loop below, so nothing after this
  // call may wait for it.
  velm::webview2::startMainWebView(window, context, config, std::move(app));
  MSG message;
  // GetMessageW returns -1 on failure and 0 on WM_QUIT; the > 0 test leaves the loop on both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
