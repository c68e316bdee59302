#include "platform/windows/runtime_main.hpp"

#include <windows.h>

#include <string>

#include "context/thread_name.hpp"

namespace velm {
namespace {

// Runs on the overflowing thread within the stack kept for it: no allocation, one write. The
// overflow itself then goes on to end the process, as it would without this handler.
LONG CALLBACK reportStackOverflow(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  char report[160];
  const std::string name = thisThreadName();
  const int length =
      wsprintfA(report, "\nthread '%.64s' has overflowed its stack\nfatal runtime error: stack overflow\n",
                name.empty() ? "<unnamed>" : name.c_str());
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), report, static_cast<DWORD>(length), &written, nullptr);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void prepareMainThread() {
  AddVectoredExceptionHandler(0, reportStackOverflow);
  ULONG guarantee = 0x5000;
  SetThreadStackGuarantee(&guarantee);
  nameThisThread("main");
}

}  // namespace velm
