/*
 * Gives worker threads a WindowInspector whose questions are posted to the main thread, where the
 * WindowList is read. The worker blocks on a future until the posted task sets the answer.
 */
#include "platform/windows/window_list.hpp"

#include <future>

#include "platform/windows/main_thread.hpp"
#include "platform/windows/main_window.hpp"

namespace velm {
namespace {

class MainThreadInspector final : public WindowInspector {
public:
  explicit MainThreadInspector(const WindowList& windows) : windows_(windows) {}

  // Called on a worker: the facts are read where the window lives.
  std::optional<WindowFacts> facts(std::string_view windowLabel) override {
    std::promise<std::optional<WindowFacts>> answer;
    auto future = answer.get_future();
    // answer is captured by reference, which holds only because future.get below waits until the
    // task has set it.
    postToMainThread([this, label = std::string(windowLabel), &answer] {
      const HWND window = windows_.find(label);
      answer.set_value(window ? std::optional<WindowFacts>(windowFacts(window)) : std::nullopt);
    });
    // This must not be called on the main thread, because the posted task would wait behind this
    // blocked call.
    return future.get();
  }

private:
  const WindowList& windows_;
};

}  // namespace

std::shared_ptr<WindowInspector> makeWindowInspector(const WindowList& windows) {
  return std::make_shared<MainThreadInspector>(windows);
}

}  // namespace velm
