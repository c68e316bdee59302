// The main thread's event loop and the tasks other threads hand to it. Tasks travel as messages
// to a message-only window, so they run in every loop that dispatches messages on the main thread
// (also while a modal dialog or a window's move runs its own).
#pragma once

#include <functional>

namespace velm {

// Creates the task window; called once on the main thread before anything posts.
void prepareMainThreadTasks();

// Runs `task` on the main thread, in the order posted; callable from any thread.
void postToMainThread(std::function<void()> task);

// Runs the loop until a quit message; its code.
int runEventLoop();

}  // namespace velm
