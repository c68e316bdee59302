#include <windows.h>

#include <cstdio>

#include "context/fatal_stop.hpp"
#include "context/thread_name.hpp"

namespace velm {

void fatalStop(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "thread '%s' stopped at %s:%u:\n%.*s\n", thisThreadName().c_str(), where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // The system's fail-fast end (the compilers' __fastfail): no handler runs, no clean-up, and the
  // process ends with the fatal application exit's code.
  __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_FATAL_APP_EXIT) : "memory");
  __builtin_unreachable();
}

}  // namespace velm
