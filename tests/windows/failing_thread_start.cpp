// Linked into a test build of the editor in place of the host's thread creation: every thread
// the host starts fails to be created, as when the system cannot reserve its stack.
#include "host/system_thread_windows.hpp"

namespace velm {

HANDLE startSystemThread(std::size_t, LPTHREAD_START_ROUTINE, void*) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

}  // namespace velm
