// What the program's runtime does on the main thread before the application's entry runs.
#pragma once

namespace velm {

// Installs the handler that reports a stack overflow, keeps 0x5000 bytes of stack for that
// report, and names the calling (main) thread "main".
void prepareMainThread();

}  // namespace velm
