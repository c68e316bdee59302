/*
 * POSIX answers to system_facts.hpp, read through the pthread extensions for the calling thread
 * and the wait-status macros for an ended process.
 */
#include <pthread.h>
#include <sys/wait.h>

#include <csignal>

#include "system_facts.hpp"

std::size_t thisThreadStackReservation() {
  std::size_t stack = 0;
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  pthread_attr_getstacksize(&attributes, &stack);
  pthread_attr_destroy(&attributes);
  return stack;
}

std::string thisThreadSystemName() {
  // Zero-filled, so a failed read returns an empty name.
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

std::string expectedSystemName() { return "linux"; }

bool endedByFatalStop(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }
