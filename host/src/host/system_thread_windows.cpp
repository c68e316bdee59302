/*
 * Passes STACK_SIZE_PARAM_IS_A_RESERVATION so the size only reserves the stack rather than
 * committing it.
 */
#include "host/system_thread_windows.hpp"

namespace velm {

HANDLE startSystemThread(std::size_t stackReservation, LPTHREAD_START_ROUTINE body, void* argument) {
  return CreateThread(nullptr, stackReservation, body, argument, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

}  // namespace velm
