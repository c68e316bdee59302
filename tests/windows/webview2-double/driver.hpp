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

// A request that a test build answers itself (the save dialog's answer, say): `answer` gets the
// request and hands back the answer's fields.
void addDriverOperation(const std::string& op, std::function<nlohmann::json(const nlohmann::json&)> answer);

}  // namespace velm::webview2::testing
