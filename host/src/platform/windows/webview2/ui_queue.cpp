/*
 * Lets any thread hand closures to the thread that built the queue. post appends to the deque
 * under the mutex and, only when the deque was empty, posts one private message to a message-only
 * window. windowProc finds the queue through the window's user data, and runPosted drains the
 * deque one task at a time on the window's thread.
 */
#include "platform/windows/webview2/ui_queue.hpp"

#include <utility>

namespace velm::webview2 {
namespace {
// A message number in the WM_APP range, so it cannot clash with the system's own messages.
constexpr UINT kRunPosted = WM_APP + 0x21;
constexpr const wchar_t* kClassName = L"VelmWebViewUiQueue";
}  // namespace

UiQueue::UiQueue() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);  // fails harmlessly when a queue registered it before
  // HWND_MESSAGE makes an invisible window that only receives messages, and it receives them on
  // the creating thread, which is why tasks run there.
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
  // Until this pointer is stored, GetWindowLongPtrW reads zero and windowProc skips the drain.
  if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiQueue::~UiQueue() {
  if (window_) DestroyWindow(window_);
}

void UiQueue::post(std::function<void()> task) {
  bool first = false;
  {
    std::lock_guard guard(lock_);
    // runPosted returns only after seeing the deque empty under the lock, so a task pushed later
    // is either taken by the running drain or finds the deque empty and posts a new message.
    first = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  // One message wakes the loop for every task queued before it runs.
  if (first) PostMessageW(window_, kRunPosted, 0, 0);
}

void UiQueue::runPosted() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard guard(lock_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs outside the lock, so it may post further tasks, which this same loop then
    // drains.
    task();
  }
}

LRESULT CALLBACK UiQueue::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunPosted) {
    if (auto* queue = reinterpret_cast<UiQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA))) queue->runPosted();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace velm::webview2
