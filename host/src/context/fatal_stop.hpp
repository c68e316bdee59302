#pragma once

#include <source_location>
#include <string_view>

namespace velm {

// Writes the report (the failing thread's name, the source position, then the message on its own
// line) to standard error and ends the process at once: no cleanup, no exit code of our own.
[[noreturn]] void fatalStop(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace velm
