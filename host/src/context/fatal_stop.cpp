#include "context/fatal_stop.hpp"

#include <cstdio>
#include <cstdlib>

#include <pthread.h>
#include <unistd.h>

namespace velm {

void fatalStop(std::string_view message, std::source_location where) {
  // The main thread is reported as "main"; the system would give it the program's name, and
  // renaming it for real would rename the process as well.
  char thread[32] = "main";
  if (gettid() != getpid()) pthread_getname_np(pthread_self(), thread, sizeof thread);
  std::fprintf(stderr, "thread '%s' stopped at %s:%u:\n%.*s\n", thread, where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace velm
