// What the host tests read from the system about the calling thread and an ended process, one
// implementation per system.
#pragma once

#include <cstddef>
#include <string>

// The calling thread's stack reservation in bytes and its name.
std::size_t thisThreadStackReservation();
std::string thisThreadSystemName();

// The system's name as the page's bridge must report it.
std::string expectedSystemName();

// Whether a death test's status is that of a process ended by a fatal stop: SIGABRT on POSIX
// systems, the fail-fast end on Windows.
bool endedByFatalStop(int status);
