// The one call through which the host creates a thread on Windows, kept apart so that a test
// program can link a failing one in its place and see the failure reported.
#pragma once

#include <windows.h>

#include <cstddef>

namespace velm {

// CreateThread with `stackReservation` as the reservation (not the commitment) of the new
// thread's stack; a null handle with the error in GetLastError on failure.
HANDLE startSystemThread(std::size_t stackReservation, LPTHREAD_START_ROUTINE body, void* argument);

}  // namespace velm
