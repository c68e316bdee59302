#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace velm {

// Runs `task` on the main thread's event loop, from any thread.
void postToMainThread(std::function<void()> task);

// Runs `task` on the main thread and waits for its result; never call it on the main thread.
template <typename Task>
auto callOnMainThread(Task task) -> std::invoke_result_t<Task> {
  using Result = std::invoke_result_t<Task>;
  auto promise = std::make_shared<std::promise<Result>>();
  auto result = promise->get_future();
  postToMainThread([promise, task = std::move(task)]() mutable {
    try {
      promise->set_value(task());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return result.get();
}

}  // namespace velm
