// Lets a test outside the process drive the double: one JSON request a line on standard input,
// one JSON answer a line on standard output, each with the request's "id". Started by the double's
// environment creation, which first reads the start line (how the runtime's creation steps end).
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace velm::webview2::testing {

// Reads the start line, then answers requests in the event loop from a reader thread.
void startDriver();

}  // namespace velm::webview2::testing
