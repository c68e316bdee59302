#include "context/thread_name.hpp"

#include <pthread.h>
#include <unistd.h>

namespace velm {

void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

std::string thisThreadName() {
  // The system gives the main thread the program's name, and renaming it for real would rename
  // the process as well.
  if (gettid() == getpid()) return "main";
  char name[32] = "";
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

}  // namespace velm
