#pragma once

namespace velm {

// The program's entry: per-run key, bridge script, services, the context on its own thread, then
// the application and its event loop. Does not return.
[[noreturn]] void applicationMain();

}  // namespace velm
