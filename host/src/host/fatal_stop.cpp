/*
 * Prints a last message on standard error, naming the calling thread and the source location, and
 * then aborts the process.
 */
#include "host/fatal_stop.hpp"

#include <cstdio>
#include <cstdlib>

#include <pthread.h>

namespace velm {

void fatalStop(std::string_view message, std::source_location where) {
  char thread[32] = "<unnamed>";
  pthread_getname_np(pthread_self(), thread, sizeof thread);
  std::fprintf(stderr, "thread '%s' stopped at %s:%u:\n%.*s\n", thread, where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()), message.data());
  // abort does not flush stdio streams, so the message is flushed before it.
  std::fflush(stderr);
  std::abort();
}

}  // namespace velm
