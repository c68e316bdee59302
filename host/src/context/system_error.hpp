// The system's own description of an error code: an errno value on POSIX systems, a GetLastError
// value on Windows.
#pragma once

#include <string>

namespace velm {

std::string systemErrorMessage(int code);

}  // namespace velm
