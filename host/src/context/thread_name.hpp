// Thread names, for diagnostics only: the fatal stop's report names the failing thread.
#pragma once

#include <string>

namespace velm {

// Names the calling thread (at most 15 characters, the shortest limit among our systems).
void nameThisThread(const char* name);

// The calling thread's name; the main thread is "main".
std::string thisThreadName();

}  // namespace velm
