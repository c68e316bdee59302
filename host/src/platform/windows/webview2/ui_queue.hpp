#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include <windows.h>

namespace velm::webview2 {

// Runs tasks on the thread that created it (the window's, where every web view object lives),
// posted from any thread: through a message-only window, so they run inside the event loop.
class UiQueue {
public:
  UiQueue();
  ~UiQueue();
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  // False when the window could not be made.
  bool ready() const { return window_ != nullptr; }
  void post(std::function<void()> task);

private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void runPosted();

  HWND window_ = nullptr;
  std::mutex lock_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace velm::webview2
