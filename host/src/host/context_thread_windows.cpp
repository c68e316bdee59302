/*
 * Runs the work on a Windows thread created through startSystemThread and waits for it with no
 * time limit. A thread that cannot be started, or a wait that does not end in the signalled state,
 * becomes a Failure with the system's message and code.
 */
#include <windows.h>

#include <string>

#include "context/system_error.hpp"
#include "context/thread_name.hpp"
#include "host/context_thread.hpp"
#include "host/system_thread_windows.hpp"

namespace velm {
namespace {
struct StartData {
  const std::function<void()>* work;
  const char* name;
};

DWORD WINAPI threadBody(void* raw) {
  auto* start = static_cast<StartData*>(raw);
  nameThisThread(start->name);
  (*start->work)();
  return 0;
}

std::string systemText(DWORD code) {
  return systemErrorMessage(static_cast<int>(code)) + " (os error " + std::to_string(code) + ")";
}
}  // namespace

Result<void> runOnThread(const std::function<void()>& work, std::size_t stackSize, const char* name) {
  StartData start{&work, name};
  const HANDLE thread = startSystemThread(stackSize, threadBody, &start);
  if (!thread) return threadCreationFailure(stackSize, systemText(GetLastError()));
  const DWORD waited = WaitForSingleObject(thread, INFINITE);
  // Read before CloseHandle, which may set a last error of its own.
  const DWORD error = GetLastError();
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0)
    return Failure{"failed to join the " + std::string(name) + " thread: " + systemText(error)};
  return {};
}

}  // namespace velm
