/*
 * A fixed set of threads takes tasks from one shared FIFO queue under a single mutex. post appends
 * a task and wakes one worker. The destructor raises stopping_ and joins every thread.
 */
#include "host/worker_pool.hpp"

#include <algorithm>

#include "context/thread_name.hpp"

namespace velm {

WorkerPool::WorkerPool(unsigned threads) {
  // hardware_concurrency may itself report 0, so at least one thread starts.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::run() {
  nameThisThread("velm-worker");
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(lock_);
      ready_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
      // Once stopping, workers still finish every queued task and leave only when the queue is
      // empty.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs outside the lock, so post and the other workers are never held up by it.
    task();
  }
}

}  // namespace velm
