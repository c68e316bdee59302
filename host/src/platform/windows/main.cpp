// The program's entry: the runtime's preparation of the main thread, then the application.
#include <windows.h>

#include "platform/windows/application_main.hpp"
#include "platform/windows/runtime_main.hpp"

// Arguments are not read: the program has no options of its own.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  velm::prepareMainThread();
  velm::applicationMain();
}
