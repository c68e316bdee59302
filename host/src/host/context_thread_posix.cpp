/*
 * Starts the work on a new POSIX thread with the requested stack size, names the thread from
 * inside it, and joins it. Each failed system call becomes a Failure whose text ends in "<system
 * message> (os error N)".
 */
#include "host/context_thread.hpp"

#include <cstring>
#include <string>

#include <pthread.h>

#include "context/thread_name.hpp"

namespace velm {
namespace {
struct StartData {
  const std::function<void()>* work;
  const char* name;
};

void* threadBody(void* raw) {
  auto* start = static_cast<StartData*>(raw);
  nameThisThread(start->name);
  (*start->work)();
  return nullptr;
}

std::string systemText(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

Failure cannotCreate(std::size_t stackSize, int code) { return threadCreationFailure(stackSize, systemText(code)); }
}  // namespace

Result<void> runOnThread(const std::function<void()>& work, std::size_t stackSize, const char* name) {
  pthread_attr_t attributes;
  // Failures of init, stack size and creation all read as "unable to create thread ..."; only a
  // failed join names the thread.
  if (int code = pthread_attr_init(&attributes)) return cannotCreate(stackSize, code);
  if (int code = pthread_attr_setstacksize(&attributes, stackSize)) {
    pthread_attr_destroy(&attributes);
    return cannotCreate(stackSize, code);
  }
  StartData start{&work, name};
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, threadBody, &start);
  // Destroyed on both paths, before the result of pthread_create is looked at; after a failed
  // create there is no thread to join.
  pthread_attr_destroy(&attributes);
  if (created) return cannotCreate(stackSize, created);
  if (int code = pthread_join(thread, nullptr))
    return Failure{"failed to join the " + std::string(name) + " thread: " + systemText(code)};
  return {};
}

}  // namespace velm
