/*
 * Runs functions on the main thread by posting messages to a message-only window. postToMainThread
 * puts each task in a heap-allocated std::function and sends its pointer in lParam. taskProcedure
 * runs that function and deletes it. prepareMainThreadTasks must come first, because until then
 * taskWindow is null and no post can reach the window.
 */
#include "platform/windows/main_thread.hpp"

#include <windows.h>

#include "context/fatal_stop.hpp"

namespace velm {
namespace {

// This message number lies in the WM_APP range, which applications keep for their own messages.
constexpr UINT kRunTask = WM_APP + 1;
HWND taskWindow = nullptr;

LRESULT CALLBACK taskProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTask) {
    auto* task = reinterpret_cast<std::function<void()>*>(lParam);
    (*task)();
    // Each task is freed by the procedure that ran it, exactly once per message received.
    delete task;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void prepareMainThreadTasks() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = taskProcedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"VelmInkwardenTasks";
  if (!RegisterClassExW(&type)) fatalStop("the main thread's task window class could not be registered");
  // HWND_MESSAGE makes the window message-only: it is never shown and it receives only posted or
  // sent messages.
  taskWindow =
      CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  if (!taskWindow) fatalStop("the main thread's task window could not be created");
}

void postToMainThread(std::function<void()> task) {
  auto* posted = new std::function<void()>(std::move(task));
  // A failed post means no message will ever free the task, so it is deleted here before the stop.
  if (!PostMessageW(taskWindow, kRunTask, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
    fatalStop("a task could not be posted to the main thread");
  }
}

int runEventLoop() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW returns 0 on WM_QUIT, whose wParam is the code given to PostQuitMessage, e.g. 0
    // after the last window closes.
    if (got == 0) return static_cast<int>(message.wParam);
    // A negative result is an error, not a message, so the loop cannot continue.
    if (got < 0) fatalStop("the event loop could not read its messages");
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace velm
