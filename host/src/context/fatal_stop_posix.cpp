/*
 * Reports the stopping thread's name from thisThreadName, the caller's file and line, and the
 * message on standard error, flushes it, then aborts.
 */
#include <cstdio>
#include <cstdlib>

#include "context/fatal_stop.hpp"
#include "context/thread_name.hpp"

namespace velm {

void fatalStop(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "thread '%s' stopped at %s:%u:\n%.*s\n", thisThreadName().c_str(), where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace velm
