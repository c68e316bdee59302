/*
 * Runs a piece of work on a new POSIX thread with a chosen stack size and name, and waits for it
 * to end. A failure reports which step failed, create or join, along with the system's error code.
 */
#include "host/context_thread.hpp"

#include <cstring>

#include <pthread.h>

namespace velm {
namespace {
struct StartData {
  const std::function<void()>* work;
  const char* name;
};

void* threadBody(void* raw) {
  auto* start = static_cast<StartData*>(raw);
  pthread_setname_np(pthread_self(), start->name);
  (*start->work)();
  return nullptr;
}
}  // namespace

// The system's text for the code, followed by " (os error N)".
std::string ThreadFailure::description() const {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::optional<ThreadFailure> runOnThread(const std::function<void()>& work, std::size_t stackSize, const char* name) {
  pthread_attr_t attributes;
  if (int code = pthread_attr_init(&attributes)) return ThreadFailure{ThreadFailure::Stage::create, code};
  if (int code = pthread_attr_setstacksize(&attributes, stackSize)) {
    pthread_attr_destroy(&attributes);
    return ThreadFailure{ThreadFailure::Stage::create, code};
  }
  // The start data lives on this frame; the join below waits for the thread before the frame ends.
  StartData start{&work, name};
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, threadBody, &start);
  // pthread_create keeps nothing of the attributes, so they are destroyed as soon as it returns,
  // whether or not it succeeded.
  pthread_attr_destroy(&attributes);
  if (created) return ThreadFailure{ThreadFailure::Stage::create, created};
  if (int code = pthread_join(thread, nullptr)) return ThreadFailure{ThreadFailure::Stage::join, code};
  return std::nullopt;
}

}  // namespace velm
