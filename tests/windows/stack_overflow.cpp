// Prepares its main thread as the editor's runtime does, then overflows that thread's stack: the
// handler must report the overflow on standard error before the process ends.
#include <windows.h>

#include "platform/windows/runtime_main.hpp"

namespace {

volatile bool keepGoing = true;

// Each call keeps a page of its own alive, so the compiler can neither fold nor loop it.
int deeper(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  if (!keepGoing) return page[0];
  return deeper(depth + 1) + page[0];
}

}  // namespace

int wmain() {
  velm::prepareMainThread();
  return deeper(0);
}
