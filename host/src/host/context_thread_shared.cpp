#include "host/context_thread.hpp"

namespace velm {

Failure threadCreationFailure(std::size_t stackSize, const std::string& systemText) {
  const std::string stack = stackSize % (1024 * 1024) == 0 ? std::to_string(stackSize / (1024 * 1024)) + "MiB"
                                                           : std::to_string(stackSize) + "-byte";
  return {"unable to create thread with " + stack + " stack: " + systemText};
}

}  // namespace velm
