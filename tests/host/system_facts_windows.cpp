/*
 * Windows answers to system_facts.hpp, taken from the calling thread's stack limits and
 * description.
 */
#include <windows.h>

#include "context/wide_text.hpp"
#include "system_facts.hpp"

std::size_t thisThreadStackReservation() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  // The span between the stack's low and high limits is the whole reservation, not only what is
  // committed.
  return high - low;
}

std::string thisThreadSystemName() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time, so a system without this export yields an empty name instead of failing
  // to load the test.
  const auto get = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  if (!get || FAILED(get(GetCurrentThread(), &description)) || !description) return "";
  std::string name = velm::narrow(description);
  LocalFree(description);
  return name;
}

std::string expectedSystemName() { return "windows"; }

// The fail-fast end's status: the system reports it as a stack buffer overrun, whatever the code.
bool endedByFatalStop(int status) { return static_cast<DWORD>(status) == STATUS_STACK_BUFFER_OVERRUN; }
